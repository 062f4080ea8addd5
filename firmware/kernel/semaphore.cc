/*
 * Lets a thread wait on several semaphores at once through one queue node for each. A wait first
 * tries to take a unit, and only if there is none does it queue the nodes and block. A post to a
 * semaphore with waiters gives the unit straight to the first one, whose other nodes are then
 * withdrawn. Masked interrupts keep the counts and the queues in step.
 */
#include "kernel/semaphore.h"

#include <array>

#include "base/assert.h"
#include "kernel/critical_section.h"
#include "kernel/scheduler.h"
#include "kernel/thread_watchdog.h"

namespace zor {
namespace {

constexpr uintptr_t kSemaphoreMagic = 0xdeadbeef;
// Nearly every wait is this small, and is spared the set-up of the full record.
constexpr size_t kSmallWait = 3;

struct Wait;

struct WaitNode : DLLIST_NODE {
  Wait* wait = nullptr;
};

// Lives on the waiting thread's stack. Node i is queued on semaphore i.
struct Wait {
  kthread_t& thread;
  std::span<semaphore* const> semaphores;
  std::span<WaitNode> nodes;
  int result = 0;
};

template <size_t Capacity>
int Block(std::span<semaphore* const> semaphores, const char* reason) {
  // Sized by the template, so that a small wait constructs 3 nodes and not 32.
  std::array<WaitNode, Capacity> nodes;
  Wait wait{*kthread_self(), semaphores, nodes};
  for (size_t i = 0; i < semaphores.size(); ++i) {
    // The node of a null entry stays unused, which keeps node and semaphore indices equal.
    if (semaphores[i] == nullptr) continue;
    nodes[i].wait = &wait;
    // No count is above 0 here, so it goes negative by one for each waiter: from 0, two waiters
    // make -2.
    --semaphores[i]->count;
    DLLIST_append(semaphores[i]->waiters, nodes[i]);
  }
  kthread_block_reason(wait.thread, reason);
  kthread_switch(SwitchMode::kBlock);
  return wait.result;
}

// Ends the wait that `winner` belongs to, taking it off every semaphore that it watches.
void Wake(WaitNode& winner) {
  Wait& wait = *winner.wait;
  // The node's place in the array is the index to return: the third node gives 2.
  wait.result = static_cast<int>(&winner - wait.nodes.data());
  for (size_t i = 0; i < wait.semaphores.size(); ++i) {
    if (wait.semaphores[i] == nullptr) continue;
    DLLIST_remove(wait.semaphores[i]->waiters, wait.nodes[i]);
    // Undoes the decrement in Block. On the posted semaphore this stands for the unit, which went
    // to the waiter: -1 becomes 0.
    ++wait.semaphores[i]->count;
  }
  kthread_ready(wait.thread);
}

void Release(semaphore& sema) {
  if (!sema.waiters.empty()) {
    Wake(static_cast<WaitNode&>(*sema.waiters.head.next));
  } else if (sema.count < INT32_MAX) {  // One that is posted for years and never taken.
    ++sema.count;
  }
}

}  // namespace

semaphore::semaphore(int32_t initial_count)
    : magic(reinterpret_cast<uintptr_t>(this) ^ kSemaphoreMagic), count(initial_count) {}

void sema_init(semaphore& sema, int32_t count) {
  sema.magic = reinterpret_cast<uintptr_t>(&sema) ^ kSemaphoreMagic;
  sema.count = count;
  sema.waiters.Init();
}

int procure_many(std::span<semaphore* const> semaphores, const timespec* watchdog,
                 const char* reason) {
  ZOR_ASSERT(semaphores.size() <= kMaxSemaphoresPerWait);
  // Held from the first try until the nodes are queued, so that no post is missed in between.
  CriticalSection critical;
  for (size_t i = 0; i < semaphores.size(); ++i) {
    if (semaphores[i] != nullptr && sema_try_wait(*semaphores[i])) return static_cast<int>(i);
  }
  WatchdogScope scope(watchdog);
  return semaphores.size() <= kSmallWait ? Block<kSmallWait>(semaphores, reason)
                                         : Block<kMaxSemaphoresPerWait>(semaphores, reason);
}

int release_many(std::span<semaphore* const> semaphores, const timespec* watchdog,
                 bool reschedule) {
  CriticalSection critical;
  for (semaphore* sema : semaphores) {
    // All units are given before any switch, so the most urgent of the woken threads is chosen.
    if (sema != nullptr) Release(*sema);
  }
  if (reschedule && kthread_self() != nullptr) {
    WatchdogScope scope(watchdog);
    kthread_switch(SwitchMode::kPreempt);
  }
  return 0;
}

void sema_wait(semaphore& sema, const char* reason) { procure_many({&sema}, nullptr, reason); }

bool sema_try_wait(semaphore& sema) {
  CriticalSection critical;
  if (sema.count <= 0) return false;
  --sema.count;
  return true;
}

void sema_post(semaphore& sema) { release_many(std::array{&sema}, nullptr, true); }

void sema_post_without_switch(semaphore& sema) { release_many(std::array{&sema}, nullptr, false); }

}  // namespace zor
