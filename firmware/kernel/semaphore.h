// Counting semaphores. One wait can watch several; waiters are served first come, first served.
// Every wait names a reason, which the thread tables show. Timed waits are in kernel/timer.h.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "kernel/dllist.h"
#include "kernel/time.h"

namespace zor {

inline constexpr size_t kMaxSemaphoresPerWait = 32;

struct semaphore {
  semaphore() : semaphore(0) {}
  explicit semaphore(int32_t initial_count);

  uintptr_t magic;
  int32_t count;  // The units available, or minus the number of waiters.
  DLLIST waiters;
};
using sema_t = semaphore;

// Starts the semaphore afresh. No thread may be waiting on it.
void sema_init(semaphore& sema, int32_t count);

// Takes one unit from the first of `semaphores` that has one, waiting if none has, and returns its
// index. Null entries are skipped. With `watchdog`, waiting longer than that resets the board.
int procure_many(std::span<semaphore* const> semaphores, const timespec* watchdog,
                 const char* reason);
inline int procure_many(std::initializer_list<semaphore*> semaphores, const timespec* watchdog,
                        const char* reason) {
  return procure_many(std::span(semaphores), watchdog, reason);
}

// Gives one unit to each of `semaphores`. With `reschedule`, a woken thread of higher priority
// runs at once; without, the call never switches and is safe anywhere. Returns 0.
int release_many(std::span<semaphore* const> semaphores, const timespec* watchdog, bool reschedule);

// The common cases, for one semaphore.
void sema_wait(semaphore& sema, const char* reason);
bool sema_try_wait(semaphore& sema);
void sema_post(semaphore& sema);
void sema_post_without_switch(semaphore& sema);

}  // namespace zor
