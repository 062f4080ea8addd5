// How a configuration lays out its monitor destinations. They come in pairs, an
// output monitor and then an input monitor, that share one monitor output.
#pragma once

#include <cstdint>
#include <optional>

#include "router/cards/monitor_card.h"

namespace zor {

class CFrameConfig;

inline constexpr int kMaxMonitorDests = 16;
inline constexpr int kMonitorRowCount = kMaxMonitorDests / 2;
// Monitor outputs are numbered down from here as crosspoint destinations.
inline constexpr uint16_t kTopMonitorOutput = 2047;

// After those of the rows come the outputs that lead to the frame's other monitor card.
inline constexpr int kFirstCrossSideOutput = kMonitorRowCount;

// The buses of a monitor card: its side's input cards, then its output cards, then two
// kinds of link from other monitor cards. Each link is a bus for inputs and one for outputs.
inline constexpr uint16_t kFirstOutputCardBus = 0x10;
inline constexpr uint16_t kFirstCrossSideBus = 0x20;
inline constexpr uint16_t kFirstCrossFrameBus = 0x30;
inline constexpr int kMonitorLinks = 2;

struct MonitorDest {
  uint16_t dest;
  MonitorKind kind;
  int row;    // In the table of its kind.
  int index;  // Among the monitor destinations.

  // Which of a frame's two monitor cards serves it.
  int side() const { return row % 2; }
  // Its monitor output, counted from 0.
  int output() const { return index / 2; }
  uint16_t partner() const { return kind == MonitorKind::kOutput ? dest + 1 : dest - 1; }
};

// The destination that a row names.
uint16_t MonitorRowDest(const CFrameConfig& config, MonitorKind kind, int row);

// The place of `dest` among the last destinations of the router, if it is one of them.
std::optional<int> MonitorIndex(const CFrameConfig& config, uint16_t dest);

// `dest` as a monitor destination: one of the last, and named by a row.
std::optional<MonitorDest> FindMonitorDest(const CFrameConfig& config, uint16_t dest);

}  // namespace zor
