#include "net/socket/wait_queue.h"

#include <chrono>

#include "kernel/timer.h"
#include "net/locks.h"

namespace zor {

void WaitQueue::Reset() {
  waiters_ = 0;
  sema_init(posts_, 0);
}

semaphore* WaitQueue::Register() {
  ++waiters_;
  return &posts_;
}

bool WaitQueue::Withdraw(const char* reason) {
  if (waiters_ > 0) {
    --waiters_;
    return false;
  }
  // No post is there if the descriptor was closed and given to another socket in the meantime.
  if (posts_.count > 0) sema_wait(posts_, reason);
  return true;
}

void WaitQueue::Wait(const char* reason) {
  Register();
  NetLockRelease unlocked;
  sema_wait(posts_, reason);
}

bool WaitQueue::WaitFor(int seconds, const char* reason) {
  Register();
  {
    NetLockRelease unlocked;
    if (sema_wait_for(posts_, std::chrono::seconds(seconds), reason)) return true;
  }
  return Withdraw(reason);
}

void WaitQueue::WakeOne() {
  if (waiters_ == 0) return;
  --waiters_;
  sema_post(posts_);
}

void WaitQueue::WakeAll() {
  while (waiters_ > 0) WakeOne();
}

}  // namespace zor
