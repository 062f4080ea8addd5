// One-shot timers, sleeping and timed waits. A timer fires at the first 1 ms tick after its
// deadline, so a sleep of n ms begun just after a tick lasts n + 1 ticks.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "base/linked_list.h"
#include "kernel/semaphore.h"
#include "kernel/time.h"

namespace zor {

// A timer releases its semaphore once. Every start must be followed by timeout_cancel or
// timeout_complete before the timer is started again or its storage goes away.
struct timeout_t : ListNode<> {
  semaphore expiry;
  uint64_t deadline = 0;
  bool fired = false;
};

void timeout_after_ticks(timeout_t& timer, uint64_t ticks);
void timeout_after_us(timeout_t& timer, uint64_t microseconds);
void timeout_after_ms(timeout_t& timer, uint64_t milliseconds);
void timeout_after_s(timeout_t& timer, uint64_t seconds);
// After one period of the given frequency.
void timeout_after_hz(timeout_t& timer, uint32_t hertz);
// At that many milliseconds since power-on; a past time fires at the next tick.
void timeout_at(timeout_t& timer, uint64_t milliseconds);

inline semaphore* timeout_sema(timeout_t& timer) { return &timer.expiry; }

// Ends a timer, fired or not. Harmless on one that is not running.
void timeout_cancel(timeout_t& timer);
// Ends a timer, first waiting for it to fire.
void timeout_complete(timeout_t& timer);

// A timer that runs for as long as it is in scope.
class ScopedTimeout : Pinned {
 public:
  explicit ScopedTimeout(std::chrono::milliseconds delay) {
    timeout_after_ms(timer_, delay.count() > 0 ? delay.count() : 0);
  }
  ~ScopedTimeout() { timeout_cancel(timer_); }

  semaphore* sema() { return timeout_sema(timer_); }
  bool fired() const { return timer_.fired; }

 private:
  timeout_t timer_;
};

// Takes a unit, waiting at most `limit` (not at all for 0). Returns false on time-out.
bool sema_wait_for(semaphore& sema, std::chrono::milliseconds limit, const char* reason);

void kthread_sleep_ticks(uint64_t ticks);
void kthread_sleep_us(uint64_t microseconds);
void kthread_sleep_ms(uint64_t milliseconds);
void kthread_sleep_s(uint64_t seconds);
inline void kthread_sleep_for(std::chrono::milliseconds time) { kthread_sleep_ms(time.count()); }
int kthread_nanosleep(const timespec& time);
int kthread_usleep(uint32_t microseconds);
int kthread_sleep(uint32_t seconds);

// Sets the clock rates and starts the tick.
void clock_init(uint32_t time_base_hertz);

}  // namespace zor
