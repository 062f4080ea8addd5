#include "base/range.h"

#include <algorithm>

#include "base/assert.h"

namespace zor {

int32_t rangeCheck(range_t mode, int32_t value, int32_t low, int32_t high) {
  ZOR_ASSERT(high >= low);
  if (mode == range_t::kClamp) return std::clamp(value, low, high);
  const int64_t span = int64_t{high} - low + 1;
  const int64_t offset = (int64_t{value} - low) % span;
  return static_cast<int32_t>(low + (offset < 0 ? offset + span : offset));
}

int32_t rangeListSnap(int32_t value, bool snap_up, range_t mode, std::span<const Range> ranges) {
  if (ranges.empty()) return value;
  value = rangeCheck(mode, value, ranges.front().low, ranges.back().high);
  for (size_t i = 0; i + 1 < ranges.size() && value > ranges[i].high; ++i) {
    if (value < ranges[i + 1].low) return snap_up ? ranges[i + 1].low : ranges[i].high;
  }
  return value;
}

size_t rangeListCount(std::span<const Range> ranges) {
  size_t count = 0;
  while (count < ranges.size() && ranges[count].high >= ranges[count].low &&
         (count == 0 || ranges[count].low >= ranges[count - 1].high)) {
    ++count;
  }
  return count;
}

}  // namespace zor
