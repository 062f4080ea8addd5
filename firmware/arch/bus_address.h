#pragma once

#include <compare>
#include <cstdint>

namespace zor {

// An address on the processor's 32-bit bus: a register, flash, or RAM as a device sees it. It is
// not a pointer; arch/cpu.h reads and writes through it.
class BusAddress {
 public:
  constexpr BusAddress() = default;
  constexpr explicit BusAddress(uint32_t value) : value_(value) {}

  constexpr uint32_t value() const { return value_; }

  constexpr BusAddress operator+(uint32_t offset) const { return BusAddress(value_ + offset); }
  constexpr BusAddress operator-(uint32_t offset) const { return BusAddress(value_ - offset); }
  constexpr uint32_t operator-(BusAddress other) const { return value_ - other.value_; }
  constexpr BusAddress& operator+=(uint32_t offset) { return *this = *this + offset; }
  constexpr auto operator<=>(const BusAddress&) const = default;

 private:
  uint32_t value_ = 0;
};

}  // namespace zor
