/*
 * Answers each lookup from two constant tables, one from port to card address and one from slot to
 * card address. The opposite directions are linear searches of the same tables. Nothing here
 * changes at run time, so no lock is needed.
 */
#include "board/switch/port_map.h"

#include <algorithm>
#include <array>

namespace zor {
namespace {

// clang-format off
constexpr uint8_t kCardOfPort[kSwitchChips][kSwitchPorts] = {
    { 9,  1,  8,  0, 104, 99, 101, 97, 47, 39, 46, 38, 45, 37, 44, 36,  43, 35,  42, 34, 41, 33, 40, 32, 112, 128, 129},
    {29, 21, 28, 20,  27, 19,  26, 18, 25, 17, 24, 16, 15,  7, 14,  6,  13,  5,  12,  4, 11,  3, 10,  2, 130, 131, 132},
    {63, 55, 62, 54,  61, 53,  60, 52, 59, 51, 58, 50, 57, 49, 56, 48, 100, 96, 105, 98, 31, 23, 30, 22, 133, 134, 135},
};

// Indexed by slot: slot 8 holds card address 0, and slot 72 holds 112.
constexpr std::array<uint8_t, 73> kCardOfSlot = {
    32, 33, 34, 35, 36, 37, 38, 39,     0,  1,  2,  3,  4,  5,  6,  7,
    16, 17, 18, 19, 20, 21, 22, 23,    48, 49, 50, 51, 52, 53, 54, 55,
    40, 41, 42, 43, 44, 45, 46, 47,     8,  9, 10, 11, 12, 13, 14, 15,
    24, 25, 26, 27, 28, 29, 30, 31,    56, 57, 58, 59, 60, 61, 62, 63,
    96, 97, 98, 99, 100, 101, 104, 105, 112,
};
// clang-format on

std::optional<SwitchPort> FindAddress(unsigned address, int ports) {
  // `ports` sets how far each chip is searched. With 24, address 112 on chip 0, port 24 is not
  // found; with 27 it is.
  for (int chip = 0; chip < kSwitchChips; ++chip) {
    for (int port = 0; port < ports; ++port) {
      if (kCardOfPort[chip][port] == address) return SwitchPort{chip, port};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<SwitchPort> bcm_find_card_port(unsigned slot_or_address) {
  // Slots win for values up to 72: 8 means slot 8, so card address 0 on chip 0, port 3.
  const bool is_slot = slot_or_address < kCardOfSlot.size();
  return FindAddress(is_slot ? kCardOfSlot[slot_or_address] : slot_or_address, kSwitchPorts);
}

std::optional<SwitchPort> SwitchPortOfCard(unsigned card_address) {
  return FindAddress(card_address, kSwitchCardPorts);
}

uint8_t CardAddressOfSwitchPort(SwitchPort port) { return kCardOfPort[port.chip][port.port]; }

std::optional<uint8_t> SlotOfCardAddress(unsigned card_address) {
  const auto found = std::ranges::find(kCardOfSlot, card_address);
  if (found == kCardOfSlot.end()) return std::nullopt;
  return static_cast<uint8_t>(found - kCardOfSlot.begin());
}

}  // namespace zor
