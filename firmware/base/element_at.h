#pragma once

#include <cstddef>

namespace zor {

// Element `index` of an array, or null when it has none: for indices that come from outside.
template <typename Array>
constexpr auto* ElementAt(Array& array, int index) {
  return index >= 0 && static_cast<size_t>(index) < array.size() ? array.data() + index : nullptr;
}

}  // namespace zor
