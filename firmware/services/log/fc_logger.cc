#include "services/log/fc_logger.h"

#include <algorithm>

#include "base/byte_order.h"
#include "base/bytes.h"
#include "base/fixed_string.h"
#include "base/text.h"
#include "kernel/console.h"
#include "services/log/mlog.h"
#include "storage/nv_store.h"

namespace zor {
namespace {

constexpr uint32_t kDefaultPort = 514;
constexpr std::string_view kDefaultServerIp = "0.0.0.0";
constexpr std::string_view kDefaultFileName = "fclog.txt";

CFcLogger logger;

// A text's record has no room for the terminator.
MutableByteSpan TextRecord(std::span<char> field) {
  return AsWritableBytes(field.first(field.size() - 1));
}

void SetText(std::span<char> field, std::string_view text) {
  std::ranges::fill(field, '\0');
  CopyText(field, text);
}

using TakeEntry = FixedString<sizeof "D65535 S65535 L65535," - 1>;

// By hand, as this runs for every crosspoint of a frame's takes. 0 has no digits.
void AppendField(TakeEntry& entry, std::string_view label, uint16_t value) {
  std::array<char, 5> digits;
  auto first = digits.end();
  for (; value != 0; value /= 10) *--first = static_cast<char>('0' + value % 10);
  entry.Append(label);
  entry.Append({first, digits.end()});
}

}  // namespace

CFcLogger& GetLogger() { return logger; }

bool CFcLogger::Settings::ForEachRecord(FunctionRef<bool(MutableByteSpan, NvId)> visit) {
  std::array<uint8_t, sizeof server_port> port;
  StoreBe32(port.data(), server_port);
  const bool visited_all = visit({&flags, 1}, kNvLogFlags) && visit(port, kNvSyslogPort) &&
                           visit(TextRecord(server_ip), kNvSyslogServer) &&
                           visit(TextRecord(file_name), kNvLogFileName);
  server_port = LoadBe32(port.data());
  return visited_all;
}

int CFcLogger::Start() {
  take_log_.Clear();
  pending_ = {};
  if (LoadSettings() != 0) return -1;
  pending_ = active_;
  ApplySettings();
  started_ = true;
  return 0;
}

int CFcLogger::LoadSettings() {
  active_ = {};
  active_.server_port = kDefaultPort;
  SetText(active_.server_ip, kDefaultServerIp);
  SetText(active_.file_name, kDefaultFileName);
  const bool loaded = active_.ForEachRecord([](MutableByteSpan field, NvId id) {
    const int size = nvRead(field, id);
    if (size < 0) return nvWrite(field, id) == 0;
    std::ranges::fill(field.subspan(size), 0);
    return true;
  });
  return loaded ? 0 : -1;
}

void CFcLogger::ApplySettings() {
  const auto is_on = [this](uint8_t feature) { return (active_.flags & feature) != 0; };
  mlog_set_syslog_server(active_.server_ip.data(), static_cast<uint16_t>(active_.server_port));
  is_on(kThreadStamp) ? mlog_threadstamp_on() : mlog_threadstamp_off();
  is_on(kTimeStamp) ? mlog_timestamp_on() : mlog_timestamp_off();
  if (is_on(kServerLog)) {
    mlog_open_syslog(nullptr);
  } else {
    mlog_close_syslog();
  }
  is_on(kFileLog) ? mlog_set_filelog(active_.file_name.data(), true) : mlog_filelog_off();
  is_on(kConsoleOutput) ? mlog_stderr_on() : mlog_stderr_off();
}

int CFcLogger::SaveSettings() {
  const auto store = [](MutableByteSpan field, NvId id) { return nvWrite(field, id) == 0; };
  if (!pending_.ForEachRecord(store) || nvCommit() != 0) return -1;
  active_ = pending_;
  puts("Please start logger again to allow new settings to take effect.");
  return 0;
}

void CFcLogger::ShowSettings() const {
  static constexpr struct {
    const char* name;
    uint8_t flag;
  } kFeatures[] = {
      {"Threadstamp", kThreadStamp}, {"Timestamp", kTimeStamp}, {"Serverlog", kServerLog}};

  printf("Server ip = %s, port = %d\n\n", pending_.server_ip.data(),
         static_cast<int>(pending_.server_port));
  puts("  -------\t\t --------");
  puts("  Feature\t\t  Status");
  puts("  -------\t\t --------");
  for (const auto& [name, flag] : kFeatures) {
    printf("  %s\t\t %s\n", name, (pending_.flags & flag) != 0 ? "Enabled" : "Disabled");
  }
}

void CFcLogger::StopOutputs() {
  mlog_close_syslog();
  mlog_filelog_off();
  mlog_stderr_off();
}

void CFcLogger::SetServerIp(std::string_view address) { SetText(pending_.server_ip, address); }

void CFcLogger::SetFileName(std::string_view name) { SetText(pending_.file_name, name); }

int CFcLogger::Print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = PrintList(nullptr, kLogDebug, format, arguments);
  va_end(arguments);
  return result;
}

int CFcLogger::PrintAs(const char* identity, int level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = PrintList(identity, level, format, arguments);
  va_end(arguments);
  return result;
}

int CFcLogger::PrintList(const char* identity, int level, const char* format, va_list arguments) {
  return started_ && active_.flags != 0 ? mlog_vlogf(identity, level, format, arguments) : 0;
}

size_t CFcLogger::LogTake(uint16_t level, uint16_t destination, uint16_t source) {
  if (active_.flags == 0) return 0;
  TakeEntry entry;
  AppendField(entry, "D", destination);
  AppendField(entry, " S", source);
  AppendField(entry, " L", level);
  entry.Append(',');
  return take_log_.Append(entry);
}

size_t CFcLogger::LogBytes(std::string_view entry) {
  return active_.flags != 0 ? take_log_.Append(entry) : 0;
}

size_t CFcLogger::LogFormatted(const char* format, ...) {
  FixedString<19> entry;
  va_list arguments;
  va_start(arguments, format);
  entry.AppendFormatList(format, arguments);
  va_end(arguments);
  return LogBytes(entry);
}

size_t CFcLogger::Flush(bool second_elapsed) {
  if (second_elapsed) take_log_.CloseIfIdle();
  const std::string_view text = take_log_.Front();
  if (text.empty()) return 0;
  mlog_output(nullptr, kLogDebug, text.data());
  take_log_.Pop();
  return text.size();
}

}  // namespace zor
