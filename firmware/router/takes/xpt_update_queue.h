// Crosspoint changes waiting for their next stage: one queue per level, in which a second change of
// a destination replaces the first and keeps its place. The multi-master lock guards every one.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "router/dest_fifo.h"
#include "router/router_types.h"

namespace zor {

// Callers keep levels below kRouteLevels and destinations below MAX_DESTS.
class CXptUpdateQueue {
 public:
  void Clear() {
    for (DestFifo& level : levels_) level.Clear();
  }

  // Returns false when `dest` was queued already and only its source changed.
  bool Push(TLevelIdx level, TSrcDest dest, TSrcDest source) {
    return levels_[level].Push(dest, source);
  }

  std::optional<DestValue> Pop(TLevelIdx level) { return levels_[level].Pop(); }

  // Moves the oldest entries into `room`, as many as fit, and returns the part that was filled.
  std::span<DestValue> PopMany(TLevelIdx level, std::span<DestValue> room) {
    return levels_[level].PopMany(room);
  }

  bool IsQueued(TLevelIdx level, TSrcDest dest) const { return levels_[level].Contains(dest); }
  size_t size(TLevelIdx level) const { return levels_[level].size(); }
  bool NotEmpty(TLevelIdx level) const { return !levels_[level].empty(); }

 private:
  std::array<DestFifo, kRouteLevels> levels_;
};

}  // namespace zor
