// Small integer helpers.
#pragma once

#include <cstdint>
#include <type_traits>

namespace zor {

template <typename T>
constexpr T DivideRoundingUp(T value, std::type_identity_t<T> divisor) {
  return (value + divisor - 1) / divisor;
}

template <typename T>
constexpr T DivideRounded(T value, std::type_identity_t<T> divisor) {
  return (value + divisor / 2) / divisor;
}

template <typename T>
constexpr T RoundUp(T value, std::type_identity_t<T> multiple) {
  return DivideRoundingUp(value, multiple) * multiple;
}

template <typename T>
constexpr T RoundDown(T value, std::type_identity_t<T> multiple) {
  return value / multiple * multiple;
}

// How far `a` is ahead of `b` on a free-running 32-bit counter; negative when it is behind.
constexpr int32_t WrappingDifference(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

template <typename Enum>
constexpr std::underlying_type_t<Enum> ToUnderlying(Enum value) {
  return static_cast<std::underlying_type_t<Enum>>(value);
}

constexpr uint8_t ToBcd(int value) { return static_cast<uint8_t>(value / 10 << 4 | value % 10); }
constexpr int FromBcd(uint8_t bcd) { return (bcd >> 4) * 10 + (bcd & 0xf); }

}  // namespace zor
