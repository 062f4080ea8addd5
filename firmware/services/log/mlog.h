// The logging library. A message has a severity and goes to syslog and to the console
// ("standard error"), each with a threshold of its own. A file output exists in the
// interface only: it never turns on. There is no lock; lines of threads may interleave.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "net/error.h"

namespace zor {

// Severities, most urgent first.
inline constexpr int kLogEmergency = 0;
inline constexpr int kLogAlert = 1;
inline constexpr int kLogCritical = 2;
inline constexpr int kLogError = 3;
inline constexpr int kLogWarning = 4;
inline constexpr int kLogNotice = 5;
inline constexpr int kLogInfo = 6;
inline constexpr int kLogDebug = 7;
inline constexpr int kLogSeverityMask = 7;

// Names the syslog server by a dotted quad; port 0 keeps the port.
void mlog_set_syslog_server(const char* server, uint16_t port);
// (Re)opens syslog as `identity` (null: "dravik"), which must outlive it. Returns 0, or -1
// when no server is set or no endpoint can be had.
int mlog_open_syslog(const char* identity);
void mlog_close_syslog();
bool mlog_syslog_is_open();

void mlog_set_filelog(const char* path, bool on);
void mlog_filelog_off();

void mlog_stderr_on();
void mlog_stderr_off();
bool mlog_stderr_is_on();

// Stamps open each console line with the thread's name and with the time of day.
void mlog_threadstamp_on();
void mlog_threadstamp_off();
bool mlog_threadstamp_is_on();
void mlog_timestamp_on();
void mlog_timestamp_off();
bool mlog_timestamp_is_on();

// An output takes the messages whose severity is at most its level.
void mlog_set_syslog_level(int level);
void mlog_set_filelog_level(int level);
void mlog_set_stderr_level(int level);
void mlog_set_levels(int level);

// The name that syslog lines carry in place of the unit's address; cut at the first blank.
void mlog_set_hostname(const char* name);
const char* mlog_get_hostname();

// Applies the MLOG_* boot variables.
void mlog_env_config();

// Writes finished text to the outputs. `tag` (may be null) replaces the syslog identity.
void mlog_output(const char* tag, int severity, const char* text);

// Format a message and output it. They return 0, -1 when it cannot be formatted, or -2
// when it had to be cut to 1023 characters.
int mlog_vlog(const char* tag, int severity, const char* format, va_list arguments);
int mlog_vlogf(const char* tag, int severity, const char* format, va_list arguments);
int mlog_logf(const char* tag, int severity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// One per severity, without a tag: mlog_err("no answer from %s\n", name).
template <int Severity>
[[gnu::format(printf, 1, 2)]] int mlog_at(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = mlog_vlog(nullptr, Severity, format, arguments);
  va_end(arguments);
  return result;
}
inline constexpr auto& mlog_emerg = mlog_at<kLogEmergency>;
inline constexpr auto& mlog_crit = mlog_at<kLogCritical>;
inline constexpr auto& mlog_err = mlog_at<kLogError>;
inline constexpr auto& mlog_warning = mlog_at<kLogWarning>;
inline constexpr auto& mlog_notice = mlog_at<kLogNotice>;
inline constexpr auto& mlog_info = mlog_at<kLogInfo>;
inline constexpr auto& mlog_debug = mlog_at<kLogDebug>;

// Log "<text>: <what `error` means>" as an error.
int mlog_error_text(const char* tag, const char* text, NetError error);
int mlog_perror(const char* text, NetError error);

}  // namespace zor
