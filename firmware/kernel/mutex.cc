/*
 * Takes a free mutex with a single conditional store and leaves all other work to cpu_mutex_call.
 * The two critical functions change the waiter list and the run queues, so they need interrupts
 * masked. A releaser names the next owner itself, so a woken waiter never competes for the mutex.
 */
#include "kernel/mutex.h"

#include "arch/upcalls.h"
#include "base/assert.h"
#include "base/format.h"
#include "kernel/scheduler.h"
#include "kernel/thread_watchdog.h"

namespace zor {
namespace {

constexpr size_t kReasonSize = 64;

// Lives on the waiting thread's stack.
struct MutexWaiter : DLLIST_NODE {
  kthread_t* thread = nullptr;
};

// Positive when `node` is the more urgent, since a smaller number is a higher priority: 5 against
// 9 gives 4. Equals give 0.
int kthread_priority_compare(const DLLIST_NODE& node, const DLLIST_NODE& other) {
  return static_cast<const MutexWaiter&>(other).thread->priority -
         static_cast<const MutexWaiter&>(node).thread->priority;
}

// Not inlined, so that the usual paths of its callers need no room for a watchdog's state.
[[gnu::noinline]] void CallWatched(MutexCall call, kthread_mutex_t& mutex,
                                   const timespec* watchdog) {
  const WatchdogScope scope(watchdog);
  cpu_mutex_call(call, mutex);
}

}  // namespace

void kthread_mutex_init(kthread_mutex_t& mutex) {
  mutex.waiters.Init();
  mutex.owner = nullptr;
}

// Needs no lock: other threads can change the owner meanwhile, but not to or from the running
// caller.
bool kthread_owns(const kthread_mutex_t& mutex) { return mutex.owner == kthread_self(); }

void kthread_obtain_internal(kthread_mutex_t& mutex, const timespec* watchdog) {
  kthread_t* const self = kthread_self();
  const void* const owner = cpu_store_if_null(mutex.owner, self);
  if (owner == nullptr) return;
  if (owner == self) panic("%s: already owns mutex %p\n", __func__, &mutex);
  CallWatched(MutexCall::kObtain, mutex, watchdog);
}

void kthread_release(kthread_mutex_t& mutex, const timespec* watchdog) {
  if (WatchdogScope::IsNeeded(watchdog)) return CallWatched(MutexCall::kRelease, mutex, watchdog);
  cpu_mutex_call(MutexCall::kRelease, mutex);
}

void kthread_obtain_critical(kthread_mutex_t& mutex) {
  kthread_t& self = *kthread_self();
  // Checked again, because the owner may have let go since the caller's conditional store failed.
  if (mutex.owner == nullptr) {
    mutex.owner = &self;
    return;
  }
  if (mutex.owner == &self) panic("%s: already owns mutex %p\n", __func__, &mutex);

  MutexWaiter waiter;
  waiter.thread = &self;
  DLLIST_insert(mutex.waiters, waiter, kthread_priority_compare);
  // Not Format: on the board this file is built without floating point, and the linker might give
  // its copy of that template to everyone.
  std::array<char, kReasonSize> reason;
  snprintf(reason.data(), reason.size(), "on %p for %.16s", &mutex,
           static_cast<kthread_t*>(mutex.owner)->name.c_str());
  kthread_block_reason(self, reason.data());
  // Returns once kthread_release_critical has made this thread the owner, so nothing is retried.
  // Until then this stack frame keeps `waiter` and `reason` alive.
  kthread_switch(SwitchMode::kBlock);
}

void kthread_release_critical(kthread_mutex_t& mutex) {
  if (!kthread_owns(mutex)) {
    panic("%s: doesn't own mutex %p (%p does, not %p)\n", __func__, &mutex, mutex.owner,
          kthread_self());
  }
  if (mutex.waiters.empty()) {
    mutex.owner = nullptr;
    return;
  }
  kthread_t& heir = *static_cast<MutexWaiter&>(DLLIST_REMHEAD(mutex.waiters)).thread;
  // The mutex never looks free during the hand-over, so no third thread can slip in before the
  // heir runs.
  mutex.owner = &heir;
  kthread_ready(heir);
  kthread_switch(SwitchMode::kPreempt);
}

}  // namespace zor
