// The frame controller's front end to the logging library: its settings, kept in NV and
// edited by the menu, a printf-style log call, and the log of executed takes.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/bytes.h"
#include "base/function_ref.h"
#include "services/log/take_log.h"
#include "storage/nv_ids.h"

namespace zor {

class CFcLogger {
 public:
  // Feature flags.
  static constexpr uint8_t kServerLog = 0x1;
  static constexpr uint8_t kFileLog = 0x2;
  static constexpr uint8_t kConsoleOutput = 0x4;
  static constexpr uint8_t kThreadStamp = 0x8;
  static constexpr uint8_t kTimeStamp = 0x10;

  // Loads and applies the settings; needs NV and the network. Returns 0, or -1 and stays
  // inactive.
  int Start();
  // Reads the active settings, storing the default of each that is absent. 0 or -1.
  int LoadSettings();
  // Hands the active settings to the logging library.
  void ApplySettings();
  // Stores the pending settings and makes them the active ones, unapplied. 0 or -1.
  int SaveSettings();
  // Prints the pending settings.
  void ShowSettings() const;
  void StopOutputs();

  // Editors of the pending settings.
  void SetFlags(uint8_t flags) { pending_.flags |= flags; }
  void ClearFlags(uint8_t flags) { pending_.flags &= static_cast<uint8_t>(~flags); }
  void ClearAllFlags() { pending_.flags = 0; }
  void SetServerIp(std::string_view address);
  void SetFileName(std::string_view name);
  void SetServerPort(uint32_t port) { pending_.server_port = port; }

  // Logs at debug level if the logger is active and any feature is on; else returns 0.
  int Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The same with an identity and a level.
  int PrintAs(const char* identity, int level, const char* format, ...)
      __attribute__((format(printf, 4, 5)));

  bool is_logging() const { return active_.flags != 0; }
  // Appends "D12 S345 L1," to the take log without waiting; the numbers are 1-based.
  // Returns the entry's length, or 0 when logging is off or the log is full.
  size_t LogTake(uint16_t level, uint16_t destination, uint16_t source);
  // Append other entries under the same rules; formatted ones are cut to 19 characters.
  size_t LogBytes(std::string_view entry);
  size_t LogFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The main loop's step: sends at most one buffer of the take log and returns its length.
  size_t Flush(bool second_elapsed);
  uint32_t dropped_entries() const { return take_log_.dropped(); }

 private:
  static constexpr size_t kServerIpLength = 15;
  static constexpr size_t kFileNameLength = 20;

  struct Settings {
    uint32_t server_port;
    uint8_t flags;
    std::array<char, kServerIpLength + 1> server_ip;
    std::array<char, kFileNameLength + 1> file_name;

    // Hands `visit` each field in its stored form, to read or change, until it says false.
    bool ForEachRecord(FunctionRef<bool(MutableByteSpan, NvId)> visit);
  };

  int PrintList(const char* identity, int level, const char* format, va_list arguments);

  Settings active_{};
  Settings pending_{};
  bool started_ = false;
  TakeLog take_log_;
};

// The one logger.
CFcLogger& GetLogger();

}  // namespace zor
