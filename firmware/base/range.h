// Brings a value into a range, or into a list of ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zor {

enum class range_t { kWrap, kClamp };

struct Range {
  int32_t low;
  int32_t high;
};

// Returns `value` wrapped or clamped into low..high; `high` must not be below `low`.
int32_t rangeCheck(range_t mode, int32_t value, int32_t low, int32_t high);

// As rangeCheck over the whole of `ranges`, which ascend without overlap; a value in a gap then
// moves to the range above it (`snap_up`) or below it.
int32_t rangeListSnap(int32_t value, bool snap_up, range_t mode, std::span<const Range> ranges);

// How many ranges at the start of the list are well formed and in order.
size_t rangeListCount(std::span<const Range> ranges);

}  // namespace zor
