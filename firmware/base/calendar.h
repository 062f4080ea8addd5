// Conversions between dates and seconds since 1970-01-01 00:00:00. Everything is UTC.
#pragma once

#include <cstdint>

namespace zor {

struct DateTime {
  int year = 1970;  // In full.
  int month = 1;    // 1 to 12.
  int day = 1;      // 1 to 31.
  int hour = 0;
  int minute = 0;
  int second = 0;

  bool operator==(const DateTime&) const = default;
};

// A field outside its range carries into the next larger one.
int64_t timegm(const DateTime& time);
DateTime gmtime_r(int64_t seconds);

// True when every field is in range and the month has that day.
bool IsValid(const DateTime& time);

// "Jan" to "Dec" for 1 to 12, "???" otherwise.
const char* MonthAbbreviation(int month);

}  // namespace zor
