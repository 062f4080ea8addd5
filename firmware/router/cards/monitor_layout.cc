/*
 * Finds a destination's monitor role by its position from the first monitor destination, then by a
 * search of the configured rows.
 */
#include "router/cards/monitor_layout.h"

#include "router/config/frame_config.h"

namespace zor {

uint16_t MonitorRowDest(const CFrameConfig& config, MonitorKind kind, int row) {
  return kind == MonitorKind::kInput ? config.GetInputMonitor(row) : config.GetOutputMonitor(row);
}

std::optional<int> MonitorIndex(const CFrameConfig& config, uint16_t dest) {
  // A destination below the first wraps to a large value that the limit also rejects: with the
  // first at 496, 495 gives 65535.
  const auto index = static_cast<uint16_t>(dest - (config.outputSize - config.monitorDestCount));
  if (index >= kMaxMonitorDests) return std::nullopt;
  return index;
}

std::optional<MonitorDest> FindMonitorDest(const CFrameConfig& config, uint16_t dest) {
  const auto index = MonitorIndex(config, dest);
  if (!index) return std::nullopt;
  // A number named in both tables counts as an output monitor.
  for (MonitorKind kind : {MonitorKind::kOutput, MonitorKind::kInput}) {
    for (int row = 0; row < kMonitorRowCount; ++row) {
      if (MonitorRowDest(config, kind, row) == dest) return MonitorDest{dest, kind, row, *index};
    }
  }
  return std::nullopt;
}

}  // namespace zor
