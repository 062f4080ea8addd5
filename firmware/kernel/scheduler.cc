/*
 * Picks the next thread from one queue for each priority, where 0 is the most urgent. The running
 * thread is in none of them: it leaves its queue when chosen and goes to the back when it is
 * displaced. A thread that waits is on its object's list or the join queue until kthread_ready
 * puts it back.
 */
#include "kernel/scheduler.h"

#include <array>
#include <bit>

#include "base/assert.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"
#include "kernel/interrupt.h"

namespace zor {
namespace {

constexpr int kLowestPriority = kPriorityCount - 1;

std::array<DLLIST, kPriorityCount> run_queues;
uint32_t occupied_queues;  // Bit n is set while run_queues[n] holds a thread.
DLLIST join_queue;

kthread_t& Dequeue(int priority) {
  auto& thread = static_cast<kthread_t&>(DLLIST_REMHEAD(run_queues[priority]));
  // The bit must follow the queue, or kthread_schedule would take a thread from an empty one.
  if (run_queues[priority].empty()) occupied_queues &= ~(1U << priority);
  return thread;
}

// The lowest priority that may take the processor from `current`.
int LowestEligible(const kthread_t* current, SwitchMode mode) {
  if (current == nullptr || mode == SwitchMode::kBlock) return kLowestPriority;
  // At priority 18, a time slice may go to 18 or better, but preemption takes 17 or better. At 0
  // the result is -1, so nothing preempts.
  return mode == SwitchMode::kTimeSlice ? current->priority : current->priority - 1;
}

int ChangePriority(int priority) {
  CriticalSection critical;
  kthread_t& self = *kthread_self();
  const int old_priority = self.priority;
  self.priority = priority;
  // Needed here because kthread_schedule leaves the level alone when the caller goes on running.
  intr_set_level(priority);
  kthread_switch(SwitchMode::kPreempt);
  return old_priority;
}

void DescribeThread(const DLLIST_NODE& node, std::span<char> text) {
  CopyText(text, static_cast<const kthread_t&>(node).name);
}

}  // namespace

void kthread_block_reason(kthread_t& thread, const char* reason) {
  thread.state = ThreadState::kBlocked;
  thread.block_reason = reason;
}

void kthread_ready(kthread_t& thread) {
  thread.state = ThreadState::kReady;
  DLLIST_append(run_queues[thread.priority], thread);
  occupied_queues |= 1U << thread.priority;
}

kthread_t* kthread_schedule(SwitchMode mode) {
  kthread_stack_check();
  kthread_t* const current = kthread_self();
  const bool can_go_on = current != nullptr && current->state == ThreadState::kReady;

  // The lowest set bit is the most urgent queue: 0b101000 gives 3. With no bit set the result is
  // 32, beyond every priority, so `next` becomes null.
  const int best = std::countr_zero(occupied_queues);
  kthread_t* const next = best <= LowestEligible(current, mode) ? &Dequeue(best) : nullptr;
  if (next == nullptr && can_go_on) return current;

  const uint64_t now = cpu_time_base();
  if (current != nullptr) current->run_time += now - current->switched_in_at;
  if (can_go_on) kthread_ready(*current);
  if (next != nullptr) next->switched_in_at = now;
  // With no thread to run, the level is that of the lowest priority.
  intr_set_level(next != nullptr ? next->priority : kLowestPriority);
  return next;
}

void kthread_switch(SwitchMode mode) {
  kthread_t* const next = kthread_schedule(mode);
  if (next != kthread_self()) cpu_switch(next);
}

void kthread_exit(int value) {
  cpu_mask_interrupts();
  kthread_t& self = *kthread_self();
  self.state = ThreadState::kExited;
  self.exit_value = value;
  for (DLLIST_NODE* node = join_queue.head.next; node != &join_queue.tail;) {
    auto& waiter = static_cast<kthread_t&>(*node);
    // Step on first, since kthread_ready links this same node into a run queue.
    node = node->next;
    if (waiter.joined != &self) continue;
    DLLIST_remove(join_queue, waiter);
    kthread_ready(waiter);
  }
  kthread_switch(SwitchMode::kBlock);
  panic("kthread_exit");
}

int kthread_join(const kthread_t& thread) {
  CriticalSection critical;
  // The check and the queueing share one critical section, so an exit cannot fall between them and
  // be missed. The exit value stays in the thread object, so joining later returns at once.
  if (thread.state != ThreadState::kExited) {
    kthread_t& self = *kthread_self();
    self.joined = &thread;
    kthread_block(self);
    DLLIST_append(join_queue, self);
    kthread_switch(SwitchMode::kBlock);
  }
  return thread.exit_value;
}

void kthread_yield() {
  CriticalSection critical;
  kthread_switch(SwitchMode::kTimeSlice);
}

int kthread_lower_priority(int priority) {
  // Lowering means a larger number, such as 18 to 20.
  ZOR_ASSERT(priority >= kthread_self()->priority && priority <= kLowestPriority);
  return ChangePriority(priority);
}

int kthread_raise_priority(int priority) {
  ZOR_ASSERT(priority <= kthread_self()->priority && priority >= 0);
  return ChangePriority(priority);
}

void kthread_dump_runq() {
  CriticalSection critical;
  for (int priority = 0; priority < kPriorityCount; ++priority) {
    if (run_queues[priority].empty()) continue;
    kprintf("runq[%d]:", priority);
    DLLIST_dump(run_queues[priority], DescribeThread);
  }
  kprintf("joinq:");
  DLLIST_dump(join_queue, DescribeThread);
}

}  // namespace zor
