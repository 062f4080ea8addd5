/*
 * Reaches the chip one byte at a time through rtcReadGp() and rtcWriteGp(), which let AddressOf()
 * turn an offset into a bus address for the board's wiring. rtcInit() must open the chip select
 * first; it then sets the system time from the clock. rtcSetTime() goes the other way: it checks
 * the date, writes the clock registers and then sets the system time.
 */
#include "board/timekeeper.h"

#include "base/numbers.h"
#include "board/address_map.h"
#include "board/board_info.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"
#include "kernel/timer.h"

namespace zor {
namespace {

constexpr int kChipSelect = 5;
constexpr uint32_t kChipSelectOptions = 0xff0008f0;
constexpr uint32_t kValidBytePort = 0x801;

constexpr uint32_t kGeneralPurposeSize = 32759;
enum ClockRegister : uint32_t {
  kControl = 0x7ff8,
  kSeconds,
  kMinutes,
  kHours,
  kDayAndCentury,
  kDate,
  kMonth,
  kYear,
};
constexpr uint8_t kControlWrite = 0x80;
constexpr uint8_t kControlCalibration = 0x1f;
constexpr uint8_t kCenturyEnable = 0x20;
constexpr uint8_t kCentury = 0x10;
constexpr int kFirstYear = 2000;

// Far more than a rollover can spoil; only a broken chip never reads the same twice.
constexpr int kMostReadings = 4;

// Up to wiring 'B' the bytes lie four addresses apart, so offset 3 is at window + 12. Wiring 'C'
// moves odd bytes up by 0x200000, and later ones use the offset as it is.
BusAddress AddressOf(uint32_t offset) {
  constexpr uint32_t kOddByteLine = 0x200000;
  const char wiring = boardWiring();
  if (wiring <= 'B') return rtcWindow + 4 * offset;
  return rtcWindow + (wiring == 'C' && offset % 2 != 0 ? offset | kOddByteLine : offset);
}

// The mask drops the bits of a register that are not digits, which would spoil the BCD conversion.
int ReadField(ClockRegister field, uint8_t bits) { return FromBcd(rtcReadGp(field) & bits); }

DateTime ReadOnce() {
  const int century = rtcReadGp(kDayAndCentury) & kCentury ? 100 : 0;
  return {.year = kFirstYear + century + ReadField(kYear, 0xff),
          .month = ReadField(kMonth, 0x1f),
          .day = ReadField(kDate, 0x3f),
          .hour = ReadField(kHours, 0x3f),
          .minute = ReadField(kMinutes, 0x7f),
          .second = ReadField(kSeconds, 0x7f)};
}

void WriteClock(const DateTime& time) {
  const auto write = [](ClockRegister field, uint8_t value) { rtcWriteGp(field, value, true); };
  const int years = time.year - kFirstYear;
  // Keeps the whole sequence together, so that no other thread runs between the fields. The write
  // bit is set before the first field and cleared after the last, and the calibration bits are
  // carried over unchanged.
  CriticalSection critical;
  const uint8_t calibration = rtcReadGp(kControl) & kControlCalibration;
  write(kControl, calibration | kControlWrite);
  // The year register holds two digits and the century bit the rest: 2106 is stored as 06 with the
  // bit set.
  write(kYear, ToBcd(years % 100));
  write(kMonth, ToBcd(time.month));
  write(kDate, ToBcd(time.day));
  write(kDayAndCentury, kCenturyEnable | (years >= 100 ? kCentury : 0));
  write(kHours, ToBcd(time.hour));
  write(kMinutes, ToBcd(time.minute));
  write(kSeconds, ToBcd(time.second));
  write(kControl, calibration);
}

}  // namespace

void rtcInit() {
  SetChipSelect(kChipSelect, rtcWindow, kChipSelectOptions, kValidBytePort);
  const DateTime now = rtcReadTime();
  const timeval time{static_cast<uint32_t>(timegm(now)), 0};
  clock_set_timeval(time);
  printf("time set to %u.%06u (%4u/%2u/%2u %2u:%02u:%02u)\n", time.tv_sec, time.tv_usec, now.year,
         now.month, now.day, now.hour, now.minute, now.second);
}

// The fields are read one by one while the clock runs, so a reading counts once it is repeated.
DateTime rtcReadTime() {
  DateTime time = ReadOnce();
  // A rollover from 12:59:59 can read as 12:00:00, because the hour is fetched before the minute.
  // The next reading gives 13:00:00, and one more confirms it. After four readings without a match
  // the last one stands.
  for (int readings = 1; readings < kMostReadings; ++readings) {
    const DateTime again = ReadOnce();
    if (again == time) break;
    time = again;
  }
  return time;
}

int rtcSetTime(const timeval& time) {
  const DateTime date = gmtime_r(time.tv_sec);
  if (date.year < kFirstYear) return -1;
  WriteClock(date);
  return clock_set_timeval(time);
}

int rtcSetTime(const DateTime& time) {
  const int64_t seconds = timegm(time);
  // The range check comes before the cast, which would otherwise wrap a date after 2106 round to
  // one near 1970.
  if (!IsValid(time) || seconds < 0 || seconds > UINT32_MAX) return -1;
  return rtcSetTime(timeval{static_cast<uint32_t>(seconds), 0});
}

uint8_t rtcReadGp(uint32_t offset) {
  return offset < kNvramSize ? bus_read8(AddressOf(offset)) : 0;
}

void rtcWriteGp(uint32_t offset, uint8_t byte, bool force) {
  if (offset < (force ? kNvramSize : kControl)) bus_write8(AddressOf(offset), byte);
}

uint8_t rtcGetGpByte(uint32_t offset) {
  return offset < kGeneralPurposeSize ? rtcReadGp(offset) : 0;
}

void rtcPutGpByte(uint32_t offset, uint8_t byte) {
  if (offset < kGeneralPurposeSize) rtcWriteGp(offset, byte, false);
}

void rtcClearGp() {
  constexpr uint32_t kBytesBetweenPauses = 512;
  constexpr uint32_t kPauseUs = 50;
  for (uint32_t offset = 0; offset < kControl; ++offset) {
    rtcWriteGp(offset, 0, false);
    // Sleeps 64 times in all, at offsets 0, 512, 1024 and so on, which lets other threads run.
    if (offset % kBytesBetweenPauses == 0) kthread_sleep_us(kPauseUs);
  }
}

}  // namespace zor
