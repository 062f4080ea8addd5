/*
 * Computes the remainder a byte at a time, from a table built at compile time.
 */
#include "base/crc16.h"

#include <array>

namespace zor {
namespace {

constexpr uint16_t kPolynomial = 0x1021;

constexpr auto kTable = [] {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < table.size(); ++i) {
    unsigned value = i << 8;
    for (int bit = 0; bit < 8; ++bit) value = value << 1 ^ (value & 0x8000 ? kPolynomial : 0);
    table[i] = static_cast<uint16_t>(value);
  }
  return table;
}();

}  // namespace

uint16_t crc16_update(uint16_t crc, ByteSpan bytes) {
  // The top byte leaves through the table while the new one enters at the bottom: from 0, "ab"
  // gives 0x6162.
  for (const uint8_t byte : bytes) crc = static_cast<uint16_t>(kTable[crc >> 8] ^ crc << 8 ^ byte);
  return crc;
}

}  // namespace zor
