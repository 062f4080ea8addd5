#include "kernel/time.h"

#include "base/numbers.h"
#include "kernel/critical_section.h"

namespace zor {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

// The largest rates make every clock read 0 until the real ones are known.
uint32_t ticks_per_second = UINT32_MAX;
uint32_t ticks_per_ms = UINT32_MAX;
uint32_t ticks_per_us = UINT32_MAX;
uint64_t time_of_day_offset;

uint64_t NanosecondsPerTick() { return DivideRounded(kNanosecondsPerSecond, ticks_per_second); }

}  // namespace

void tb_set_frequency(uint32_t hertz) {
  ticks_per_second = hertz;
  ticks_per_ms = DivideRounded(hertz, 1000);
  ticks_per_us = DivideRounded(hertz, 1'000'000);
}

uint32_t tb_ticks_per_second() { return ticks_per_second; }

uint32_t tb_msec() { return static_cast<uint32_t>(tb_msec64()); }
uint64_t tb_msec64() { return cpu_time_base() / ticks_per_ms; }
uint64_t tb_usec64() { return cpu_time_base() / ticks_per_us; }

uint64_t tb_ticks_since(uint64_t stamp) { return cpu_time_base() - stamp; }
uint64_t tb_usec_since(uint64_t stamp) { return tb_ticks_since(stamp) / ticks_per_us; }
uint64_t tb_msec_since(uint64_t stamp) { return tb_ticks_since(stamp) / ticks_per_ms; }

int64_t tb_ticks_until(uint64_t deadline) {
  return static_cast<int64_t>(deadline - cpu_time_base());
}
int64_t tb_usec_until(uint64_t deadline) { return tb_ticks_until(deadline) / ticks_per_us; }
int64_t tb_msec_until(uint64_t deadline) { return tb_ticks_until(deadline) / ticks_per_ms; }

uint64_t tb_deadline_ticks(uint64_t ticks) { return cpu_time_base() + ticks; }
uint64_t tb_deadline_usec(uint64_t microseconds) {
  return tb_deadline_ticks(tb_usec_to_ticks(microseconds));
}
uint64_t tb_deadline_msec(uint64_t milliseconds) {
  return tb_deadline_ticks(tb_msec_to_ticks(milliseconds));
}

uint64_t tb_usec_to_ticks(uint64_t microseconds) { return microseconds * ticks_per_us; }
uint64_t tb_msec_to_ticks(uint64_t milliseconds) { return milliseconds * ticks_per_ms; }

int64_t clock_timespec_to_ticks(const timespec& time) {
  return time.tv_sec * ticks_per_second +
         int64_t{time.tv_nsec} * ticks_per_second / kNanosecondsPerSecond;
}

timespec clock_ticks_to_timespec(uint64_t ticks) {
  return {
      static_cast<int64_t>(ticks / ticks_per_second),
      static_cast<int32_t>(ticks % ticks_per_second * kNanosecondsPerSecond / ticks_per_second)};
}

uint64_t clock_ns_to_ticks(uint64_t nanoseconds) {
  return DivideRounded(nanoseconds, NanosecondsPerTick());
}
uint64_t clock_ticks_to_ns(uint64_t ticks) { return ticks * NanosecondsPerTick(); }

// The offset is two words on the board, so it is written and read with interrupts masked.
int clock_settime(const timespec& time) {
  CriticalSection critical;
  time_of_day_offset = clock_timespec_to_ticks(time) - cpu_time_base();
  return 0;
}

int clock_gettime(timespec& time) {
  CriticalSection critical;
  time = clock_ticks_to_timespec(cpu_time_base() + time_of_day_offset);
  return 0;
}

int clock_set_timeval(const timeval& time) {
  return clock_settime({time.tv_sec, static_cast<int32_t>(time.tv_usec * 1000)});
}

int clock_get_timeval(timeval& time) {
  timespec now;
  clock_gettime(now);
  time = {static_cast<uint32_t>(now.tv_sec), static_cast<uint32_t>(now.tv_nsec / 1000)};
  return 0;
}

uint64_t clock_seconds64() {
  timespec now;
  clock_gettime(now);
  return now.tv_sec;
}

uint32_t clock_time() { return static_cast<uint32_t>(clock_seconds64()); }

}  // namespace zor
