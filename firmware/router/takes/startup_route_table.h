// The route table that a starting controller assembles from its own memory and its peers' tables.
// Each entry comes from the controller with the lowest id, unless a live take has overtaken it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "router/router_types.h"

namespace zor {

// A level or destination out of range is ignored.
class CStartupRouteTable {
 public:
  void Init() {
    for (auto& level : entries_) level.fill({.stamp = kNoStamp, .value = 0, .live = false});
  }

  // Keeps `value` unless the entry is live or came with a lower stamp (a controller's id).
  void Store(TSrcDest dest, uint16_t value, TLevelIdx level, uint32_t stamp) {
    if (!IsRouteEntry(dest, level)) return;
    Entry& entry = entries_[level][dest];
    if (entry.live || entry.stamp < stamp) return;
    entry.stamp = stamp;
    entry.value = value;
  }

  void MarkLive(TSrcDest dest, TLevelIdx level) {
    if (IsRouteEntry(dest, level)) entries_[level][dest].live = true;
  }

  // The entry's value; nothing when it is live.
  std::optional<uint16_t> Get(TSrcDest dest, TLevelIdx level) const {
    if (!IsRouteEntry(dest, level) || entries_[level][dest].live) return std::nullopt;
    return entries_[level][dest].value;
  }

 private:
  static constexpr uint32_t kNoStamp = 1000;  // Above every controller's id.

  struct Entry {
    uint32_t stamp;
    uint16_t value;
    bool live;
  };

  std::array<std::array<Entry, MAX_DESTS>, kRouteLevels> entries_{};
};

}  // namespace zor
