// The system configuration in memory: what "system00.zeld" says about the mode, the ports, the
// devices and the salvos. Fields are named after the keys that set them.
//
// The object is several megabytes: keep it static. It is all zero until the first Reset.
#pragma once

#include <array>
#include <cstdint>

#include "base/fixed_string.h"
#include "net/address.h"
#include "syscon/ports/interface_type.h"
#include "syscon/types.h"

namespace zor {

struct TPeriod {
  bool enabled;
  uint32_t interval_ms;
};

struct TPortConfig {
  static constexpr uint32_t kCustomPanelStatus = 1;  // In ProtocolCustom.

  void Reset();

  EInterface Interface;
  EProtocolType Protocol;

  int32_t Baudrate;
  char Parity;
  int32_t DataBits;
  int32_t StopBits;
  int32_t RS422Mode;

  int32_t TcpPort;  // Also UdpPort.
  bool TcpServer;   // Cleared by ClientIp.
  in_addr ClientIp;

  int32_t SourceOffset;
  int32_t DestinationOffset;
  bool ControllingProtocol;
  TLevel ControllingLevels;
  TSrcDest ValidDestStart;  // 1-based, as written.
  TSrcDest ValidDestEnd;
  TLevel ValidLevels;
  bool AllowUpdatesAsTakes;
  TPeriod PeriodicRefresh;
  TPeriod PeriodicPoll;
  bool RefreshOnConnection;
  uint32_t ProtocolCustom;
};

struct TDeviceConfig {
  void Reset();

  EDeviceType deviceType;
  int32_t deviceVorda;  // The device id: a router's number, a panel's address.
  int32_t deviceCode;
  in_addr deviceIp;
  EInterface deviceInterface;
  int32_t deviceInterfaceId;
  EProtocolType deviceProtocol;
  FixedString<127> deviceConfig;  // A file on the card.
  TLevel deviceLevels;
  FixedString<254> deviceOptions;
};

// Crosspoints that are fired together. An entry that was never stored has no levels, and so fires
// nothing. While protocols run, reach salvos through CProtocolManager, which locks.
class TSalvo {
 public:
  static constexpr int kCapacity = kScDests;

  // One more than the highest index stored.
  int count() const { return count_; }
  // `index` must be below count().
  TCrosspoint entry(int index) const { return entries_[index]; }

  // False for an index outside the capacity.
  bool Store(int index, TCrosspoint crosspoint);
  bool Append(TCrosspoint crosspoint) { return Store(count_, crosspoint); }
  void Clear();

 private:
  int32_t count_;
  std::array<TCrosspoint, kCapacity> entries_;
};

class CScConfig {
 public:
  static constexpr int kMaxPorts = 20;
  static constexpr int kMaxDevices = 256;
  static constexpr int kMaxSalvos = 250;

  // Sets every default. The four scheduler times keep their values.
  void Reset();

  // Record `index`, or null when there is no such record.
  TPortConfig* GetPort(int index);
  TDeviceConfig* GetDevice(int index);
  TSalvo* GetSalvo(int index);

  // The levels that a take on `level` switches, and those that its tally reports; none for a
  // level out of range.
  TLevel GetTriggerLevels(int level) const;
  TLevel GetUpdateLevels(int level) const;
  // The levels that a take on `levels` switches: the union of their trigger levels.
  TLevel GetTriggeredBy(TLevel levels) const;

  FixedString<127> configName;
  ESystemMode systemMode;
  bool targetZorServer;  // Salvos belong to the router: only their numbers are handed on.
  std::array<TLevel, kScLevels> TrigLev;
  std::array<TLevel, kScLevels> UpdateLev;
  int32_t EarlyTime;
  int32_t LateTime;
  int32_t TimeChangeWindow;
  int32_t ProcessDelay;

 private:
  std::array<TPortConfig, kMaxPorts> ports_;
  std::array<TDeviceConfig, kMaxDevices> devices_;
  std::array<TSalvo, kMaxSalvos> salvos_;
};

}  // namespace zor
