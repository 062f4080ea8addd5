#include "services/log/mlog.h"

#include <array>
#include <string_view>

#include "base/calendar.h"
#include "base/fixed_string.h"
#include "base/format.h"
#include "kernel/boot_environment.h"
#include "kernel/console.h"
#include "kernel/thread.h"
#include "kernel/time.h"
#include "services/log/syslog.h"

namespace zor {
namespace {

constexpr const char* kDefaultIdentity = "dravik";

int syslog_level = kLogDebug;
int stderr_level = kLogDebug;
bool syslog_is_open;
bool stderr_is_on = true;
bool threadstamp_is_on;
bool timestamp_is_on;
bool at_line_start = true;

using Stamps = FixedString<48>;

Stamps LineStamps() {
  Stamps stamps;
  if (threadstamp_is_on) stamps.AppendFormat("<%s> ", kthread_self_name());
  if (timestamp_is_on) {
    const DateTime now = gmtime_r(clock_time());
    stamps.AppendFormat("%.4d-%.2d-%.2d %.2d:%.2d:%.2d ", now.year, now.month, now.day, now.hour,
                        now.minute, now.second);
  }
  return stamps;
}

void SwitchFromEnvironment(const char* variable, bool& setting) {
  const char* value = bootenv_get(variable);
  if (value == nullptr) return;
  if (std::string_view(value) == "on") setting = true;
  if (std::string_view(value) == "off") setting = false;
}

}  // namespace

void mlog_set_syslog_server(const char* server, uint16_t port) { syslog_set_server(server, port); }

int mlog_open_syslog(const char* identity) {
  mlog_close_syslog();
  const int result = syslog_open(identity != nullptr ? identity : kDefaultIdentity,
                                 kSyslogWithProcessId | kSyslogOpenAtOnce, 0);
  syslog_is_open = result == 0;
  return result;
}

void mlog_close_syslog() {
  if (syslog_is_open) syslog_close();
  syslog_is_open = false;
}

bool mlog_syslog_is_open() { return syslog_is_open; }

// The file output is always off, so it has no settings to keep.
void mlog_set_filelog(const char*, bool) {}
void mlog_filelog_off() {}
void mlog_set_filelog_level(int) {}

void mlog_stderr_on() { stderr_is_on = true; }
void mlog_stderr_off() { stderr_is_on = false; }
bool mlog_stderr_is_on() { return stderr_is_on; }

void mlog_threadstamp_on() { threadstamp_is_on = true; }
void mlog_threadstamp_off() { threadstamp_is_on = false; }
bool mlog_threadstamp_is_on() { return threadstamp_is_on; }

void mlog_timestamp_on() { timestamp_is_on = true; }
void mlog_timestamp_off() { timestamp_is_on = false; }
bool mlog_timestamp_is_on() { return timestamp_is_on; }

void mlog_set_syslog_level(int level) { syslog_level = level & kLogSeverityMask; }
void mlog_set_stderr_level(int level) { stderr_level = level & kLogSeverityMask; }

void mlog_set_levels(int level) {
  mlog_set_syslog_level(level);
  mlog_set_filelog_level(level);
  mlog_set_stderr_level(level);
}

void mlog_set_hostname(const char* name) { syslog_set_hostname(name); }
const char* mlog_get_hostname() { return syslog_get_hostname(); }

void mlog_env_config() {
  if (bootenv_get("MLOG_FILELOG") != nullptr) mlog_filelog_off();
  SwitchFromEnvironment("MLOG_STDERR", stderr_is_on);
  SwitchFromEnvironment("MLOG_TIMESTAMP", timestamp_is_on);
  SwitchFromEnvironment("MLOG_THREADSTAMP", threadstamp_is_on);
  if (const char* server = bootenv_get("MLOG_SYSLOGIP")) syslog_set_server_address(server);
}

void mlog_output(const char* tag, int severity, const char* text) {
  const int level = severity & kLogSeverityMask;
  if (syslog_is_open && level <= syslog_level) syslog_printf(tag, severity, "%s", text);
  if (!stderr_is_on) return;

  const Stamps stamps = at_line_start ? LineStamps() : Stamps();
  if (*text != '\0') at_line_start = std::string_view(text).ends_with('\n');
  if (level <= stderr_level) printf("%s%s", stamps.c_str(), text);
}

int mlog_vlog(const char* tag, int severity, const char* format, va_list arguments) {
  std::array<char, 1024> text;
  const int length = vsnprintf(text.data(), text.size(), format, arguments);
  if (length == 0) return 0;
  if (length < 0) {
    mlog_output(tag, kLogError, "Could not format log-string\n");
    return -1;
  }
  const bool cut = length >= std::ssize(text);
  if (cut) mlog_output(tag, kLogError, "Could not allocate memory for log-message\n");
  mlog_output(tag, severity, text.data());
  return cut ? -2 : 0;
}

int mlog_vlogf(const char* tag, int severity, const char* format, va_list arguments) {
  return mlog_vlog(tag, severity, format, arguments);
}

int mlog_logf(const char* tag, int severity, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = mlog_vlog(tag, severity, format, arguments);
  va_end(arguments);
  return result;
}

int mlog_error_text(const char* tag, const char* text, NetError error) {
  return mlog_logf(tag, kLogError, "%s: %s\n", text, net_strerror(error));
}

int mlog_perror(const char* text, NetError error) { return mlog_error_text(nullptr, text, error); }

}  // namespace zor
