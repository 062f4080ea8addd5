// Views of raw bytes, and the conversions between bytes and text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zor {

using ByteSpan = std::span<const uint8_t>;
using MutableByteSpan = std::span<uint8_t>;

inline ByteSpan AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline MutableByteSpan AsWritableBytes(std::span<char> text) {
  return {reinterpret_cast<uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(ByteSpan bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Copies as much of `from` as fits into `to`, which may overlap it. Returns the count.
inline size_t CopyBytes(MutableByteSpan to, ByteSpan from) {
  const size_t count = from.size() < to.size() ? from.size() : to.size();
  if (count != 0) __builtin_memmove(to.data(), from.data(), count);
  return count;
}

}  // namespace zor
