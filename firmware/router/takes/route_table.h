// The source, redundancy mode and lock of every destination. Sources and modes are kept in the
// battery SRAM as well, and so survive a restart; locks do not.
//
// An entry is one word, so reading needs no lock. Writers hold the router lock, apart from the
// start-up sync and the standby's realignment, which write only entries that are not pending.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "router/dest_fifo.h"
#include "router/router_types.h"

namespace zor {

class RouteTable {
 public:
  // Reads the SRAM. An output's impossible source, and any impossible mode, becomes 0.
  void LoadRouteTable();

  // Writes, traces and logs entries, whose destinations must exist. False for an empty list.
  bool SetRouteEntries(std::span<const DestValue> entries, TLevelIdx level);
  // The same for one; `quiet` leaves out the trace and the log. False when there is no such entry.
  bool SetRouteEntry(TSrcDest dest, uint16_t value, TLevelIdx level, bool quiet = false);

  // Returns kInvalidSrcDest for an entry that does not exist.
  uint16_t GetRouteEntry(TSrcDest dest, TLevelIdx level) const {
    return IsRouteEntry(dest, level) ? values_[level][dest] : kInvalidSrcDest;
  }

  std::span<const uint16_t, MAX_DESTS> values(TLevelIdx level) const { return values_[level]; }

 private:
  void Store(DestValue entry, TLevelIdx level);

  std::array<std::array<uint16_t, MAX_DESTS>, kRouteLevels> values_{};
};

}  // namespace zor
