// Clocks. All time comes from the processor's 64-bit time base; a stamp or a deadline is a value
// of it, and "ticks" are its counts. Everything here may be called from any context.
#pragma once

#include <chrono>
#include <cstdint>

#include "arch/cpu.h"

namespace zor {

using namespace std::chrono_literals;

// Seconds are unsigned, which lasts until 2106.
struct timeval {
  uint32_t tv_sec = 0;
  uint32_t tv_usec = 0;
};

struct timespec {
  int64_t tv_sec = 0;
  int32_t tv_nsec = 0;
};

// Sets the rates of all clocks; until then they stand at 0.
void tb_set_frequency(uint32_t hertz);
uint32_t tb_ticks_per_second();

// Time since power-on. tb_msec wraps after 49.7 days: compare with WrappingDifference.
uint32_t tb_msec();
uint64_t tb_msec64();
// A microsecond is a whole number of ticks, so this clock can be a few per cent off.
uint64_t tb_usec64();

uint64_t tb_ticks_since(uint64_t stamp);
uint64_t tb_usec_since(uint64_t stamp);
uint64_t tb_msec_since(uint64_t stamp);

// Negative once the deadline has passed.
int64_t tb_ticks_until(uint64_t deadline);
int64_t tb_usec_until(uint64_t deadline);
int64_t tb_msec_until(uint64_t deadline);

uint64_t tb_deadline_ticks(uint64_t ticks);
uint64_t tb_deadline_usec(uint64_t microseconds);
uint64_t tb_deadline_msec(uint64_t milliseconds);

uint64_t tb_usec_to_ticks(uint64_t microseconds);
uint64_t tb_msec_to_ticks(uint64_t milliseconds);

int64_t clock_timespec_to_ticks(const timespec& time);
timespec clock_ticks_to_timespec(uint64_t ticks);
uint64_t clock_ns_to_ticks(uint64_t nanoseconds);
uint64_t clock_ticks_to_ns(uint64_t ticks);

// The time of day, UTC since 1970. It counts from 0 at power-on until it is set. Those that
// return int return 0.
int clock_set_timeval(const timeval& time);
int clock_get_timeval(timeval& time);
inline int clock_gettimeofday(timeval& time) { return clock_get_timeval(time); }
int clock_settime(const timespec& time);
int clock_gettime(timespec& time);
uint32_t clock_time();
uint64_t clock_seconds64();

}  // namespace zor
