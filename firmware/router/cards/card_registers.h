// The register types of the cards. One number may mean different things on different
// kinds of card, and different things read and written.
#pragma once

#include <cstdint>

namespace zor {

// Every card.
inline constexpr uint8_t REG_TYPE_IDENTITY = 1;
inline constexpr uint8_t REG_TYPE_STATUS = 2;
inline constexpr uint8_t REG_TYPE_TIMING_PLANES = 3;
inline constexpr uint8_t REG_TYPE_MON_ROUTE = 51;
inline constexpr uint8_t REG_TYPE_MON_DEST_CONFIG = 56;
inline constexpr uint8_t REG_TYPE_MON_DEST_MARKER = 57;
inline constexpr uint8_t REG_TYPE_CAPABILITY = 80;
inline constexpr uint8_t REG_TYPE_NETWORK = 127;

// Input cards.
inline constexpr uint8_t REG_TYPE_EQUALISATION = 2;
inline constexpr uint8_t REG_TYPE_INPUT_CONFIG = 32;
inline constexpr uint8_t REG_TYPE_INPUT_STATUS = 33;

// Output cards.
inline constexpr uint8_t REG_TYPE_OUTPUT_CONFIG = 32;
inline constexpr uint8_t REG_TYPE_SOURCE_CONFIG = 33;  // And the seven types after it.
inline constexpr uint8_t REG_TYPE_PATH_STATUS = 37;
inline constexpr uint8_t REG_TYPE_DOUBLE_DENSITY = 80;

// Crosspoint and monitor cards.
inline constexpr uint8_t REG_TYPE_INPUT_PLANES = 32;
inline constexpr uint8_t REG_TYPE_OUTPUT_PLANES = 33;
inline constexpr uint8_t REG_TYPE_FIXED_PLANES = 34;

// Crosspoint cards.
inline constexpr uint8_t REG_TYPE_PARTNER_STATUS = 35;
inline constexpr uint8_t REG_TYPE_XPT_STATUS = 48;
inline constexpr uint8_t REG_TYPE_PIN_ENABLE = 53;
inline constexpr uint8_t REG_TYPE_PHY_MAP = 54;
inline constexpr uint8_t REG_TYPE_FAN_CONTROL = 55;

// Monitor cards.
inline constexpr uint8_t REG_TYPE_MON_RELEASE = 52;

// Long tables of small values are written this many registers to a packet.
inline constexpr int kTableRegistersPerPacket = 72;
// Tables of 16-bit words take two registers a word, and this many words to a packet.
inline constexpr unsigned kTableWordsPerPacket = 31;

constexpr uint16_t JoinRegisters(uint16_t high, uint16_t low) {
  return static_cast<uint16_t>((high << 8) + low);
}

}  // namespace zor
