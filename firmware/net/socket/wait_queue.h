// Threads waiting for one kind of socket event. They are counted under the stack lock and wait
// outside it, so a wake-up that comes in between is not lost. Everything needs the stack lock.
#pragma once

#include "kernel/semaphore.h"

namespace zor {

class WaitQueue {
 public:
  // Forgets registrations and wake-ups. No thread may be blocked on the queue.
  void Reset();

  // Counts the caller in, and returns the semaphore on which it must wait or `Withdraw`.
  semaphore* Register();

  // Ends a registration without waiting. Returns whether the event had come already.
  bool Withdraw(const char* reason);

  // Waits for the event, without the stack lock meanwhile.
  void Wait(const char* reason);

  // As `Wait`, for at most `seconds`. Returns whether the event came.
  bool WaitFor(int seconds, const char* reason);

  void WakeOne();
  void WakeAll();

 private:
  int waiters_;
  semaphore posts_;
};

}  // namespace zor
