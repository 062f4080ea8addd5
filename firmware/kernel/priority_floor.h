// For the locks that the frame pulses or the crosspoint writers share with leisurely threads.
//
// The kernel has no priority inheritance: a holder of low priority keeps its lock, and every take
// behind it, for as long as any thread in between has work. So such a lock is held at the priority
// of the network and the ports at least, where nothing but the road of a take comes first.
#pragma once

#include "base/pinned.h"
#include "kernel/mutex.h"
#include "kernel/thread.h"

namespace zor {

inline constexpr int kFloorPriority = 18;

// Raises the caller to the floor if it is below. Returns the priority to give to ReturnFromFloor.
inline int RaiseToFloor() {
  const int own = kthread_self()->priority;
  return own > kFloorPriority ? kthread_raise_priority(kFloorPriority) : own;
}

inline void ReturnFromFloor(int own) {
  if (own > kFloorPriority) kthread_lower_priority(own);
}

// Keeps the caller at the floor or above for a scope.
class PriorityFloor : Pinned {
 public:
  PriorityFloor() : own_(RaiseToFloor()) {}
  ~PriorityFloor() { ReturnFromFloor(own_); }

 private:
  const int own_;
};

// A MutexLock that is held at the floor.
class UrgentMutexLock {
 public:
  explicit UrgentMutexLock(kthread_mutex_t& mutex) : lock_(mutex) {}

 private:
  PriorityFloor floor_;
  MutexLock lock_;
};

}  // namespace zor
