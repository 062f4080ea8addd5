#include "syscon/protocol_class.h"

#include <algorithm>

#include "syscon/core/protocol_manager.h"

namespace zor {
namespace {

constexpr TSrcDest kKpcDests = 1024;

}  // namespace

void FillProtocolPool(CProtocolManager& manager, std::span<const ProtocolClass> classes) {
  for (const ProtocolClass& protocol_class : classes) {
    for (size_t i = 0; CMappedProtocol* const protocol = protocol_class.object(i); ++i) {
      manager.AddToPool(protocol);
    }
  }
}

void ApplyPortSettings(CMappedProtocol& protocol, TPortConfig& record, uint32_t settings) {
  if (settings & kKpcWindowLimit) {
    record.ValidDestEnd = std::min(record.ValidDestEnd, kKpcDests);
    record.ValidLevels &= kScAllLevels;
  }
  if (settings & kWindowSettings) {
    protocol.SetDestRange(record.ValidDestStart, record.ValidDestEnd, record.ValidLevels);
  }
  if (settings & kMappingSettings) {
    protocol.SetOffsets(record.SourceOffset, record.DestinationOffset);
    protocol.SetControlling(record.ControllingProtocol, record.ControllingLevels);
    protocol.SetUpdatesAsTakes(record.AllowUpdatesAsTakes);
  }
  if (settings & kAlwaysControlling) protocol.SetControlling(true, kScAllLevels);
  if (settings & kRefreshSettings) {
    protocol.SetPeriodicRefresh(record.PeriodicRefresh.enabled, record.PeriodicRefresh.interval_ms);
    protocol.SetPeriodicPoll(record.PeriodicPoll.enabled, record.PeriodicPoll.interval_ms);
    protocol.SetRefreshOnConnection(record.RefreshOnConnection);
  }
  if (settings & kBrimalSettings) {
    protocol.ComputeLevelShift();
    protocol.SetNoSourceAllowed(true);
    protocol.SetReportsDeviceStatus((record.ProtocolCustom & TPortConfig::kCustomPanelStatus) != 0);
  }
}

}  // namespace zor
