#include "kernel/timer.h"

#include "arch/upcalls.h"
#include "base/assert.h"
#include "kernel/critical_section.h"
#include "kernel/scheduler.h"
#include "kernel/thread_watchdog.h"

namespace zor {
namespace {

constexpr uint32_t kTickHertz = 1000;

// The timers that have not fired, earliest first; a tick costs only those that expire.
CLinkedList<timeout_t> pending;
uint64_t next_watchdog_check;

bool IsBefore(uint64_t a, uint64_t b) { return static_cast<int64_t>(a - b) < 0; }

void Start(timeout_t& timer, uint64_t deadline) {
  CriticalSection critical;
  pending.Remove(&timer);
  sema_init(timer.expiry, 0);
  timer.deadline = deadline;
  timer.fired = false;

  timeout_t* later = pending.GetHead();
  while (later != nullptr && !IsBefore(deadline, later->deadline)) later = pending.GetNext(later);
  later != nullptr ? pending.InsertBefore(later, &timer) : pending.AddTail(&timer);
}

}  // namespace

void clock_init(uint32_t time_base_hertz) {
  tb_set_frequency(time_base_hertz);
  next_watchdog_check = tb_deadline_msec(kWatchdogCheckPeriod.count());
  cpu_start_tick(time_base_hertz / kTickHertz);
}

void rtx_periodic(uint64_t now) {
  if (IsBefore(next_watchdog_check, now)) {
    kthread_watchdog_check(now);
    next_watchdog_check = now + tb_msec_to_ticks(kWatchdogCheckPeriod.count());
  }
  while (pending.NotEmpty() && IsBefore(pending.GetHead()->deadline, now)) {
    timeout_t& timer = *pending.RemoveHead();
    timer.fired = true;
    sema_post_without_switch(timer.expiry);
  }
  kthread_switch(SwitchMode::kTimeSlice);
}

void timeout_after_ticks(timeout_t& timer, uint64_t ticks) {
  Start(timer, tb_deadline_ticks(ticks));
}

void timeout_after_us(timeout_t& timer, uint64_t microseconds) {
  timeout_after_ticks(timer, tb_usec_to_ticks(microseconds));
}

void timeout_after_ms(timeout_t& timer, uint64_t milliseconds) {
  timeout_after_ticks(timer, tb_msec_to_ticks(milliseconds));
}

void timeout_after_s(timeout_t& timer, uint64_t seconds) {
  timeout_after_ticks(timer, seconds * tb_ticks_per_second());
}

void timeout_after_hz(timeout_t& timer, uint32_t hertz) {
  timeout_after_ticks(timer, tb_ticks_per_second() / hertz);
}

void timeout_at(timeout_t& timer, uint64_t milliseconds) {
  Start(timer, tb_msec_to_ticks(milliseconds));
}

void timeout_cancel(timeout_t& timer) {
  CriticalSection critical;
  pending.Remove(&timer);
}

void timeout_complete(timeout_t& timer) {
  CriticalSection critical;
  if (!timer.fired) sema_wait(timer.expiry, "p:timo_complete");
  ZOR_ASSERT_AS(!pending.Contains(&timer), "tw != tw_current");
}

bool sema_wait_for(semaphore& sema, std::chrono::milliseconds limit, const char* reason) {
  if (sema_try_wait(sema)) return true;
  if (limit <= 0ms) return false;
  ScopedTimeout timeout(limit);
  return procure_many({&sema, timeout.sema()}, nullptr, reason) == 0;
}

void kthread_sleep_ticks(uint64_t ticks) {
  timeout_t timer;
  timeout_after_ticks(timer, ticks);
  sema_wait(timer.expiry, "p:sleep");
  timeout_complete(timer);
}

void kthread_sleep_us(uint64_t microseconds) {
  kthread_sleep_ticks(tb_usec_to_ticks(microseconds));
}

void kthread_sleep_ms(uint64_t milliseconds) {
  kthread_sleep_ticks(tb_msec_to_ticks(milliseconds));
}

void kthread_sleep_s(uint64_t seconds) { kthread_sleep_ticks(seconds * tb_ticks_per_second()); }

int kthread_nanosleep(const timespec& time) {
  kthread_sleep_ticks(clock_timespec_to_ticks(time));
  return 0;
}

int kthread_usleep(uint32_t microseconds) {
  return kthread_nanosleep(
      {microseconds / 1'000'000, static_cast<int32_t>(microseconds % 1'000'000 * 1000)});
}

int kthread_sleep(uint32_t seconds) { return kthread_nanosleep({seconds, 0}); }

}  // namespace zor
