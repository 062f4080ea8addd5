// "RTC": the timekeeper's clock, and its general-purpose bytes, which hold the session log.
#include "app/menu/memory_tools.h"
#include "app/menu/prompts.h"
#include "app/menu/submenus.h"
#include "base/calendar.h"
#include "board/session_log.h"
#include "board/timekeeper.h"
#include "kernel/console.h"
#include "kernel/timer.h"
#include "services/sntp.h"

namespace zor {
namespace {

// ---- The clock ----

constexpr int kFirstYear = 2000;
constexpr int kLastYear = 2099;
constexpr int64_t kMicrosecondsPerSecond = 1'000'000;

// The numbers run from 1 to 12, so 0 is free to mean that no month was chosen, as AskMonth uses
// it.
constexpr ValueName kMonths[] = {
    {1, "January"},   {2, "February"}, {3, "March"},     {4, "April"},
    {5, "May"},       {6, "June"},     {7, "July"},      {8, "August"},
    {9, "September"}, {10, "October"}, {11, "November"}, {12, "December"},
};

// The chip and the system clock are read one after the other and printed apart, so a difference
// between them shows up here.
void ShowTime() {
  const DateTime chip = rtcReadTime();
  printf("           Date: %s %d, %d\n", valueName(kMonths, chip.month), chip.day, chip.year);
  printf("Time (hh:mm:ss): %02d:%02d:%02d\n", chip.hour, chip.minute, chip.second);
  const DateTime system = gmtime_r(clock_time());
  // "%-.3s" cuts the month name to three letters, so January prints as "Jan".
  printf("system clock: %04u/%-.3s/%02u %2u:%02u:%02u\n", system.year,
         valueName(kMonths, system.month), system.day, system.hour, system.minute, system.second);
}

// Leaves the field as it was when the answer is not a number from low to high. The limit of 4
// characters is enough for a year, the longest value asked for here.
bool AskField(const char* name, int low, int high, int& field) {
  const auto prompt = Format<40>("Enter the %s (%d - %d) > ", name, low, high);
  const std::optional<uint32_t> value = NumberIn(Ask(prompt, 4), low, high);
  if (value) field = *value;
  return value.has_value();
}

// A month is written even when none was picked, but then it is 0 and the result is false, so
// SetTime stops before it uses the value.
bool AskMonth(int& month) {
  month = PickValue("Select the month:", kMonths).value_or(0);
  if (month == 0) puts("invalid");
  return month != 0;
}

// Day 0 of the next month is the last day of this one, and timegm has to carry it back. For
// February 2024 that is month 3, day 0, which becomes 29 February and gives 29. For December the
// month passed is 13, so timegm must carry that into the next year too.
int LastDayOfMonth(const DateTime& time) {
  return gmtime_r(timegm({.year = time.year, .month = time.month + 1, .day = 0})).day;
}

// The && chain fixes the order of the questions and ends at the first refused answer. Year and
// month must come before the day, because LastDayOfMonth reads both from the half-filled time:
// after 2023 and February the day may go up to 28 only. The chip is written once, after all six
// answers are in, so an abandoned entry changes nothing.
void SetTime() {
  DateTime time;
  if (AskField("year", kFirstYear, kLastYear, time.year) && AskMonth(time.month) &&
      AskField("day", 1, LastDayOfMonth(time), time.day) && AskField("hour", 0, 23, time.hour) &&
      AskField("minute", 0, 59, time.minute) && AskField("second", 0, 59, time.second)) {
    rtcSetTime(time);
  }
}

// The int64_t constant makes the multiplication 64 bits wide. In 32 bits the product would
// overflow after 4294 seconds.
int64_t MicrosecondsOf(const timeval& time) {
  return time.tv_sec * kMicrosecondsPerSecond + time.tv_usec;
}

int64_t LocalMicroseconds() {
  timeval now;
  clock_gettimeofday(now);
  return MicrosecondsOf(now);
}

// By how many microseconds the server is ahead: the mean of two samples a second apart.
std::optional<int64_t> MeasureCorrection(const sockaddr& server) {
  constexpr int kSamples = 2;
  // Leads of 1,200,000 and 1,000,000 microseconds add up to 2,200,000 and return 1,100,000. The
  // sum is signed, since the server may also be behind.
  int64_t sum = 0;
  for (int sample = 0; sample < kSamples; ++sample) {
    if (sample > 0) kthread_sleep_for(1s);
    const int64_t local = LocalMicroseconds();
    timeval remote;
    // One failed query gives up the whole measurement; there is no mean over fewer samples.
    if (sntp_query(remote, server) != 0) return std::nullopt;
    sum += MicrosecondsOf(remote) - local;
  }
  return sum / kSamples;
}

void SetTimeFromServer() {
  sockaddr server{kAnyAddress, kSntpPort};
  // A successful parse replaces kAnyAddress in the server address, and the port stays as set
  // above.
  if (!inet_aton_strict(Ask("Enter SNTP server IP address> ", 31).whole(), &server.address)) {
    puts("invalid ip address");
    return;
  }
  const std::optional<int64_t> correction = MeasureCorrection(server);
  if (!correction) {
    puts("Unable to get time from SNTP server");
    return;
  }
  // The correction is a difference, not a time, so it is added to a fresh reading of the clock.
  // The second or more spent on measuring is then already in that reading.
  const int64_t corrected = LocalMicroseconds() + *correction;
  // Splits the sum back into whole seconds and the rest: 1,700,000,000,250,000 becomes
  // 1,700,000,000 seconds and 250,000 microseconds.
  const timeval now{static_cast<uint32_t>(corrected / kMicrosecondsPerSecond),
                    static_cast<uint32_t>(corrected % kMicrosecondsPerSecond)};
  if (rtcSetTime(now) != 0) {
    puts("invalid");
    return;
  }
  const DateTime date = gmtime_r(now.tv_sec);
  printf("time set to %4u/%02u/%02u %2u:%02u:%02u.%06u\n", date.year, date.month, date.day,
         date.hour, date.minute, date.second, unsigned{now.tv_usec});
}

// ---- The general-purpose bytes ----

constexpr uint32_t kClockBytes = 8;

// What the shared memory tools need to work on these bytes. The size leaves out the clock's 8
// bytes, so a location or a test pattern within it covers the general-purpose part alone.
constexpr MenuMemory kGeneralPurpose{
    .size = kNvramSize - kClockBytes,
    .bits = 8,
    .read = [](uint32_t offset) -> uint32_t { return rtcReadGp(offset); },
    .write = [](uint32_t offset, uint32_t value) { rtcWriteGp(offset, value, /*force=*/false); },
    .offset_noun = "offset to the 8-bit memory location",
    .offset_digits = 5,
    .report_mismatch =
        [](unsigned offset, unsigned written, unsigned read) {
          printf("write/read fail: offset 0x%08x val written 0x%02x val read 0x%02x\n", offset,
                 written, read);
        },
};

// The pattern test overwrites the bytes that hold the session log, so logging is off while it
// runs; a line logged in between would spoil a pattern or be lost. The order at the end matters as
// well: the bytes are cleared, the log is reset to match the empty memory, and only then may it
// write again.
void TestGeneralPurpose() {
  conslog_enable(false);
  RunPatternTest(kGeneralPurpose);
  puts("clearing GP memory...");
  rtcClearGp();
  conslog_reset();
  conslog_enable(true);
}

constexpr MenuNode kEntries[] = {
    Action("Get date & time", ShowTime),
    Action("Set date & time", SetTime),
    Action("Read general purpose memory location", [] { ReadLocation(kGeneralPurpose); }),
    Action("Write general purpose memory location", [] { WriteLocation(kGeneralPurpose); }),
    Action("Full general purpose write/read test", TestGeneralPurpose),
    Action("Clear all general purpose memory locations", rtcClearGp),
    Action("Set date & time using SNTP", SetTimeFromServer),
};

}  // namespace

constexpr MenuNode kRtcMenu = Submenu("RTC", kEntries);

}  // namespace zor
