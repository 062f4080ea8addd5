// The battery-backed timekeeper: 32 KB of NVRAM whose last eight bytes are a clock in UTC.
#pragma once

#include <cstdint>

#include "base/calendar.h"
#include "kernel/time.h"

namespace zor {

inline constexpr uint32_t kNvramSize = 0x8000;

// Connects the chip and sets the time of day from it. Needed before anything else here.
void rtcInit();

DateTime rtcReadTime();
inline int rtcYear() { return rtcReadTime().year; }
inline int rtcMonth() { return rtcReadTime().month; }
inline int rtcDay() { return rtcReadTime().day; }
inline int rtcHour() { return rtcReadTime().hour; }
inline int rtcMinute() { return rtcReadTime().minute; }
inline int rtcSecond() { return rtcReadTime().second; }

// Sets the time of day and the clock. Returns 0, or -1 with nothing changed for a time that one of
// them cannot hold: a date that does not exist, before 2000, or after 2106-02-07 06:28:15.
int rtcSetTime(const timeval& time);
int rtcSetTime(const DateTime& time);

// Any byte; the clock registers are written only with `force`. Outside the chip, reads give 0 and
// writes do nothing.
uint8_t rtcReadGp(uint32_t offset);
void rtcWriteGp(uint32_t offset, uint8_t byte, bool force);

// The same, confined to the general-purpose bytes.
uint8_t rtcGetGpByte(uint32_t offset);
void rtcPutGpByte(uint32_t offset, uint8_t byte);

// Clears everything but the clock. It sleeps, so it is for threads only.
void rtcClearGp();

}  // namespace zor
