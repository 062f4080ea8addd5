// The name that an operator gives the frame, kept in NV and shown on the front display.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace zor {

inline constexpr size_t kFrameNameSize = 16;  // With its terminator.
inline constexpr char kDefaultFrameName[] = "ZOR 3G";

// Stores as much of `name` as fits. Returns whether the store took it.
bool SaveFrameName(std::string_view name);

// Reads the name, terminated, into `buffer`. Returns false when there is none or it is empty.
bool LoadFrameName(std::span<char> buffer);

// Shows the name, or the product's when there is none.
void showFrameName();

}  // namespace zor
