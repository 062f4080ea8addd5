// Which port of which Ethernet switch chip each card of the frame is wired to.
#pragma once

#include <cstdint>
#include <optional>

namespace zor {

inline constexpr int kSwitchChips = 3;
inline constexpr int kSwitchPorts = 27;
inline constexpr int kSwitchCardPorts = 24;  // ports 0 to 23; then the MII and two gigabit ports

struct SwitchPort {
  int chip;
  int port;
  bool operator==(const SwitchPort&) const = default;
};

inline constexpr SwitchPort kRearNetworkPort = {0, 25};
inline constexpr SwitchPort kFrontNetworkPort = {2, 26};

// The port of a slot index (0 to 72) or, for a larger value, of that card address.
std::optional<SwitchPort> bcm_find_card_port(unsigned slot_or_address);

// The card port of a card address; none for an address that no card can have.
std::optional<SwitchPort> SwitchPortOfCard(unsigned card_address);

// The card address on a port; 128 and above mark ports without a card.
uint8_t CardAddressOfSwitchPort(SwitchPort port);

// The slot index of a card address, if it has one.
std::optional<uint8_t> SlotOfCardAddress(unsigned card_address);

}  // namespace zor
