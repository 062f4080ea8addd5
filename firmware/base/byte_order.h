// Reads and writes integers of a stated byte order at any alignment. The caller vouches for the
// bounds; input from outside goes through ByteReader instead.
#pragma once

#include <cstdint>

namespace zor {

// Works on single bytes, so neither the alignment of the pointer nor the processor's own byte
// order matters: 12 34 gives 0x1234.
constexpr uint16_t LoadBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
constexpr uint16_t LoadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[1] << 8 | p[0]); }

constexpr uint32_t LoadBe32(const uint8_t* p) {
  // Widened before the shift, because a uint16_t would become a signed int and a high half of
  // 0x8000 or more would run into its sign bit.
  return uint32_t{LoadBe16(p)} << 16 | LoadBe16(p + 2);
}
constexpr uint32_t LoadLe32(const uint8_t* p) {
  // The high half comes second: 78 56 34 12 gives 0x12345678.
  return uint32_t{LoadLe16(p + 2)} << 16 | LoadLe16(p);
}
constexpr uint64_t LoadBe64(const uint8_t* p) {
  return uint64_t{LoadBe32(p)} << 32 | LoadBe32(p + 4);
}

constexpr void StoreBe16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value >> 8);
  p[1] = static_cast<uint8_t>(value);
}
constexpr void StoreLe16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}
constexpr void StoreBe32(uint8_t* p, uint32_t value) {
  // The casts keep the low 16 bits, so 0x12345678 is stored as 12 34 and then 56 78.
  StoreBe16(p, static_cast<uint16_t>(value >> 16));
  StoreBe16(p + 2, static_cast<uint16_t>(value));
}
constexpr void StoreLe32(uint8_t* p, uint32_t value) {
  StoreLe16(p, static_cast<uint16_t>(value));
  StoreLe16(p + 2, static_cast<uint16_t>(value >> 16));
}
constexpr void StoreBe64(uint8_t* p, uint64_t value) {
  StoreBe32(p, static_cast<uint32_t>(value >> 32));
  StoreBe32(p + 4, static_cast<uint32_t>(value));
}

constexpr uint16_t ByteSwap16(uint16_t value) { return __builtin_bswap16(value); }
constexpr uint32_t ByteSwap32(uint32_t value) { return __builtin_bswap32(value); }

}  // namespace zor
