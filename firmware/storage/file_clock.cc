/*
 * Turns the time of the system clock or of the timekeeper chip into a FileTime, field by field.
 */
#include "storage/file_clock.h"

#include "base/calendar.h"
#include "board/timekeeper.h"
#include "kernel/time.h"

namespace zor {
namespace {

FileTime ToFileTime(const DateTime& time) {
  // Braces allow no implicit narrowing from int.
  const auto field = [](int value) { return static_cast<uint32_t>(value); };
  return {field(time.year), field(time.month),  field(time.day),
          field(time.hour), field(time.minute), field(time.second)};
}

}  // namespace

FileTime FileTimeNow() { return ToFileTime(gmtime_r(clock_time())); }
FileTime FileTimeFromClockChip() { return ToFileTime(rtcReadTime()); }

}  // namespace zor
