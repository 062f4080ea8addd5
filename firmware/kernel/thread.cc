/*
 * Creates threads in two steps: kthread_init gives the object its name, stack and number and lists
 * it for good, then a start prepares the context and queues it. kthread_create stops there, while
 * kthread_start and the spawn functions may switch to the new thread at once. The rest checks the
 * stack and supplies text for the thread tables.
 */
#include "kernel/thread.h"

#include "base/assert.h"
#include "base/numbers.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"
#include "kernel/memory.h"
#include "kernel/scheduler.h"

namespace zor {
namespace {

ThreadList all_threads;
uint32_t last_thread_id;

// Needs interrupts masked.
void Enqueue(kthread_t& thread, int priority, ThreadEntry entry, void* argument) {
  ZOR_ASSERT(priority >= 0 && priority < kPriorityCount);
  // In any other state the thread is running or waiting, and a new context would destroy the one
  // in use. An exited thread may be started again on its old stack.
  ZOR_ASSERT(thread.state == ThreadState::kNotStarted || thread.state == ThreadState::kExited);
  thread.priority = priority;
  thread.exit_value = 0;
  cpu_context_prepare(thread, entry, argument);
  kthread_ready(thread);
}

}  // namespace

int kthread_init(kthread_t& thread, std::string_view name, uint32_t stack_size) {
  // A second call would link the thread into the list twice.
  ZOR_ASSERT(!all_threads.Contains(&thread));
  thread.name = name;
  thread.state = ThreadState::kNotStarted;
  thread.stack = pmem_alloc_any(stack_size, kPageSize);
  thread.stack_bytes = stack_size;
  cpu_context_create(thread, thread.stack, stack_size);

  CriticalSection critical;
  // Numbers start at 1. Taken together with the listing, so that two creators cannot get the same
  // one.
  thread.id = ++last_thread_id;
  all_threads.AddTail(&thread);
  return 0;
}

int kthread_start(kthread_t& thread, int priority, ThreadEntry entry, void* argument) {
  CriticalSection critical;
  Enqueue(thread, priority, entry, argument);
  // A thread of higher priority than the caller runs before this returns.
  kthread_switch(SwitchMode::kPreempt);
  return 0;
}

int kthread_create(kthread_t& thread, std::string_view name, int priority, ThreadEntry entry,
                   void* argument) {
  kthread_init(thread, name);
  CriticalSection critical;
  // Only queues the thread, which makes this usable before rtx_run, when there is no thread to
  // switch from.
  Enqueue(thread, priority, entry, argument);
  return 0;
}

int kthread_spawn(kthread_t& thread, std::string_view name, int priority, ThreadEntry entry,
                  void* argument, uint32_t stack_size) {
  kthread_init(thread, name, stack_size);
  return kthread_start(thread, priority, entry, argument);
}

int kthread_spawn_default(kthread_t& thread, std::string_view name, int priority, ThreadEntry entry,
                          void* argument) {
  return kthread_spawn(thread, name, priority, entry, argument, kDefaultStackSize);
}

void kthread_stack_check() {
  const kthread_t* const self = kthread_self();
  if (self == nullptr) return;
  const void* const stack_pointer = cpu_stack_pointer();
  const void* const limit = cpu_stack_limit(*self);
  // The stack grows down. kthread_schedule makes this check, so an overrun shows at the next
  // scheduling, not when it happens.
  if (stack_pointer < limit) panic("stack underflow, %p < %p", stack_pointer, limit);
}

const char* kthread_self_name() {
  const kthread_t* const self = kthread_self();
  return self != nullptr ? self->name.c_str() : "null";
}

const ThreadList& kthread_all() { return all_threads; }

char kthread_state_letter(const kthread_t& thread) {
  // Indexed by the number of the state, so the letters must keep the order of ThreadState.
  constexpr std::string_view kLetters = "RBXDA";
  const size_t state = ToUnderlying(thread.state);
  return state < kLetters.size() ? kLetters[state] : '?';
}

const char* kthread_reason_text(const kthread_t& thread) {
  if (thread.state != ThreadState::kBlocked) return "";
  // A thread in kthread_join gives no reason and shows as "-".
  return thread.block_reason != nullptr ? thread.block_reason : "-";
}

void kthread_print_current() {
  if (const kthread_t* self = kthread_self()) {
    kprintf("[%.16s, %08x]\n", self->name.c_str(), self->stack.value());
  }
}

}  // namespace zor
