/*
 * Leaves the date arithmetic to the standard calendar types, in both directions, and tests a date
 * by converting it there and back.
 */
#include "base/calendar.h"

#include <array>
#include <chrono>

namespace zor {

namespace chrono = std::chrono;

int64_t timegm(const DateTime& time) {
  // Months are added to January, so 13 becomes January of the next year and 0 December of the year
  // before.
  const chrono::year_month month =
      chrono::year(time.year) / chrono::January + chrono::months(time.month - 1);
  // Days count on from the 1st, so day 0 is the last day of the month before.
  const chrono::sys_seconds moment = chrono::sys_days(month / 1) + chrono::days(time.day - 1) +
                                     chrono::hours(time.hour) + chrono::minutes(time.minute) +
                                     chrono::seconds(time.second);
  return moment.time_since_epoch().count();
}

DateTime gmtime_r(int64_t seconds) {
  const chrono::sys_seconds moment{chrono::seconds(seconds)};
  // Rounds down before 1970 too: -1 belongs to 1969-12-31, as its second 86399, 23:59:59.
  const chrono::sys_days midnight = chrono::floor<chrono::days>(moment);
  const chrono::year_month_day date(midnight);
  const auto second_of_day = static_cast<int>((moment - midnight).count());
  return {.year = static_cast<int>(date.year()),
          .month = static_cast<int>(static_cast<unsigned>(date.month())),
          .day = static_cast<int>(static_cast<unsigned>(date.day())),
          .hour = second_of_day / 3600,
          .minute = second_of_day / 60 % 60,
          .second = second_of_day % 60};
}

// A field out of range comes back changed: 30 February returns as a day in March.
bool IsValid(const DateTime& time) { return gmtime_r(timegm(time)) == time; }

const char* MonthAbbreviation(int month) {
  static constexpr std::array kNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return month >= 1 && month <= 12 ? kNames[month - 1] : "???";
}

}  // namespace zor
