// The receive ring of a serial channel: 1024 bytes between two free-running indexes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace zor {

inline constexpr uint32_t kSerialRingSize = 1024;

// A ring with one producer and one consumer. Its user does the locking.
class ByteRing {
 public:
  uint32_t used() const { return put_ - get_; }
  uint32_t room() const { return kSerialRingSize - used(); }
  void Clear() { put_ = get_ = 0; }

  // Both copy as much as they can, and return the part of their argument that is left.
  std::span<const uint8_t> Put(std::span<const uint8_t> data) {
    const size_t count = std::min<size_t>(data.size(), room());
    for (const uint8_t byte : data.first(count)) bytes_[put_++ % kSerialRingSize] = byte;
    return data.subspan(count);
  }
  std::span<uint8_t> Get(std::span<uint8_t> buffer) {
    const size_t count = std::min<size_t>(buffer.size(), used());
    for (uint8_t& byte : buffer.first(count)) byte = bytes_[get_++ % kSerialRingSize];
    return buffer.subspan(count);
  }

 private:
  std::array<uint8_t, kSerialRingSize> bytes_{};
  uint32_t put_ = 0;
  uint32_t get_ = 0;
};

}  // namespace zor
