#pragma once

#include <cstdint>

#include "arch/cpu.h"

namespace zor {

// One buffer descriptor of the communication processor.
class BufferDescriptor {
 public:
  static constexpr uint32_t kSize = 8;
  // The channel owns the descriptor: "empty" on a receive ring, "ready" on a transmit ring.
  static constexpr uint16_t kOwnedByChannel = 0x8000;
  static constexpr uint16_t kWrap = 0x2000;
  static constexpr uint16_t kInterrupt = 0x1000;

  constexpr BufferDescriptor(BusAddress ring, uint32_t index) : address_(ring + index * kSize) {}

  uint16_t status() const { return bus_read16(address_); }
  uint16_t length() const { return bus_read16(address_ + 2); }
  BusAddress buffer() const { return BusAddress(bus_read32(address_ + 4)); }
  bool owned_by_channel() const { return (status() & kOwnedByChannel) != 0; }

  void set_status(uint16_t status) const { bus_write16(address_, status); }
  void set_length(uint16_t length) const { bus_write16(address_ + 2, length); }
  void set_buffer(BusAddress buffer) const { bus_write32(address_ + 4, buffer.value()); }

  // Writes the status last, since that may hand the descriptor over.
  void Set(uint16_t status, uint16_t length, BusAddress buffer) const {
    set_buffer(buffer);
    set_length(length);
    set_status(status);
  }

 private:
  BusAddress address_;
};

}  // namespace zor
