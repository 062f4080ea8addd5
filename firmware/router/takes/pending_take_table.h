// Marks every change from the moment it is accepted until it has been written. The mark of a lock
// change carries the new value, so that a lock blocks takes before it has executed.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "router/router_types.h"

namespace zor {

// A level or destination out of range is never pending.
class CPendingTakeTable {
 public:
  void Clear() {
    for (auto& level : marks_) level.fill(0);
  }

  void Mark(TLevelIdx level, TSrcDest dest) { MarkValue(level, dest, 0); }
  void MarkValue(TLevelIdx level, TSrcDest dest, uint16_t value) {
    if (IsRouteEntry(dest, level)) marks_[level][dest] = kPending | value;
  }
  void Unmark(TLevelIdx level, TSrcDest dest) {
    if (IsRouteEntry(dest, level)) marks_[level][dest] = 0;
  }
  void UnmarkList(TLevelIdx level, std::span<const TSrcDest> dests) {
    for (const TSrcDest dest : dests) Unmark(level, dest);
  }

  bool IsPending(TLevelIdx level, TSrcDest dest) const { return MarkOf(level, dest) != 0; }
  // The value given to MarkValue, or 0.
  uint16_t PendingValue(TLevelIdx level, TSrcDest dest) const {
    return static_cast<uint16_t>(MarkOf(level, dest));
  }

 private:
  static constexpr uint32_t kPending = 0x80000000;

  uint32_t MarkOf(TLevelIdx level, TSrcDest dest) const {
    return IsRouteEntry(dest, level) ? marks_[level][dest] : 0;
  }

  std::array<std::array<uint32_t, MAX_DESTS>, kRouteLevels> marks_{};
};

}  // namespace zor
