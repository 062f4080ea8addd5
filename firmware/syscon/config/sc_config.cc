#include "syscon/config/sc_config.h"

#include <algorithm>
#include <cstddef>

namespace zor {
namespace {

constexpr int32_t kDefaultBaudrate = 38400;
constexpr int32_t kDefaultDataBits = 8;

template <typename Record, size_t kCount>
Record* RecordAt(std::array<Record, kCount>& records, int index) {
  return static_cast<size_t>(index) < kCount ? &records[index] : nullptr;
}

}  // namespace

void TPortConfig::Reset() {
  *this = {};
  Baudrate = kDefaultBaudrate;
  Parity = 'N';
  DataBits = kDefaultDataBits;
  StopBits = 1;
  TcpPort = -1;
  TcpServer = true;
  ValidDestStart = 1;
  ValidDestEnd = kScDests;
  ValidLevels = kScAllLevels;
}

void TDeviceConfig::Reset() {
  *this = {};
  deviceVorda = -1;
  deviceCode = -1;
  deviceInterfaceId = -1;
  deviceLevels = kScAllLevels;
}

bool TSalvo::Store(int index, TCrosspoint crosspoint) {
  if (index < 0 || index >= kCapacity) return false;
  entries_[index] = crosspoint;
  count_ = std::max<int32_t>(count_, index + 1);
  return true;
}

void TSalvo::Clear() {
  // Entries beyond the count were never stored, and are still zero.
  std::fill_n(entries_.begin(), count_, TCrosspoint{});
  count_ = 0;
}

void CScConfig::Reset() {
  configName.clear();
  systemMode = ESystemMode::kBridge;
  targetZorServer = false;
  for (int level = 0; level < kScLevels; ++level) {
    TrigLev[level] = LevelBit(level);
    UpdateLev[level] = LevelBit(level);
  }
  for (TPortConfig& port : ports_) port.Reset();
  for (TDeviceConfig& device : devices_) device.Reset();
  for (TSalvo& salvo : salvos_) salvo.Clear();
}

TPortConfig* CScConfig::GetPort(int index) { return RecordAt(ports_, index); }

TDeviceConfig* CScConfig::GetDevice(int index) { return RecordAt(devices_, index); }

TSalvo* CScConfig::GetSalvo(int index) { return RecordAt(salvos_, index); }

TLevel CScConfig::GetTriggerLevels(int level) const {
  return IsScLevel(level) ? TrigLev[level] : TLevel{0};
}

TLevel CScConfig::GetTriggeredBy(TLevel levels) const {
  TLevel triggered = 0;
  for (int level = 0; level < kScLevels; ++level) {
    if (HasLevel(levels, level)) triggered |= TrigLev[level];
  }
  return triggered & kScAllLevels;
}

TLevel CScConfig::GetUpdateLevels(int level) const {
  return IsScLevel(level) ? UpdateLev[level] : TLevel{0};
}

}  // namespace zor
