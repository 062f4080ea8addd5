// A mutex that is not recursive. Waiters are served by priority, equals in order of arrival, and
// ownership passes straight to the first of them. Only threads may use one.
#pragma once

#include "base/pinned.h"
#include "kernel/dllist.h"
#include "kernel/time.h"

namespace zor {

// Free when constructed.
struct kthread_mutex_t {
  DLLIST waiters;
  void* owner = nullptr;  // A kthread_t.
};

// Makes the mutex free again. No thread may hold it or wait for it.
void kthread_mutex_init(kthread_mutex_t& mutex);

// Waits until the caller owns the mutex; panics if it already does. With `watchdog`, waiting longer
// than that resets the board.
void kthread_obtain_internal(kthread_mutex_t& mutex, const timespec* watchdog = nullptr);

// Hands the mutex on; panics unless the caller owns it.
void kthread_release(kthread_mutex_t& mutex, const timespec* watchdog = nullptr);

// Whether the caller owns the mutex.
bool kthread_owns(const kthread_mutex_t& mutex);

// Owns a mutex for its lifetime.
class MutexLock : Pinned {
 public:
  explicit MutexLock(kthread_mutex_t& mutex) : mutex_(mutex) { kthread_obtain_internal(mutex_); }
  ~MutexLock() { kthread_release(mutex_); }

 private:
  kthread_mutex_t& mutex_;
};

}  // namespace zor
