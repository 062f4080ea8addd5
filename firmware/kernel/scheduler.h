// The scheduler's side of the waiting objects. All of this needs interrupts masked.
#pragma once

#include "kernel/thread.h"

namespace zor {

enum class SwitchMode {
  kBlock,      // The caller cannot go on: any ready thread may run.
  kTimeSlice,  // Threads of the same or a higher priority may run.
  kPreempt,    // Only a thread of higher priority may run.
};

// Marks `thread` as waiting. `reason` is shown in the thread table and must outlast the wait.
void kthread_block_reason(kthread_t& thread, const char* reason);
inline void kthread_block(kthread_t& thread) { kthread_block_reason(thread, nullptr); }

// Queues `thread` behind the others of its priority, without rescheduling.
void kthread_ready(kthread_t& thread);

// Chooses the next thread, null for none, and does the bookkeeping of the change.
kthread_t* kthread_schedule(SwitchMode mode);
// Chooses the next thread and switches to it.
void kthread_switch(SwitchMode mode);

}  // namespace zor
