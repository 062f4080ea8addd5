// The MAC address that the switch chips have learned behind each card port. It has its own lock,
// so that a query never waits for a discovery pass.
//
// Addresses are held least significant byte first: the reverse of their written order.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "board/switch/port_map.h"

namespace zor {

using ReversedMac = std::array<uint8_t, 6>;

// Returns the card address of the first port whose address starts with `mac`, or -1.
int bcm_card_of_mac(std::span<const uint8_t> mac);

// Returns 1 if the card's port has learned `mac`, 0 if another address, -1 if none, and -2 if no
// card port carries the card address.
int bcm_card_has_mac(unsigned card_address, std::span<const uint8_t, 6> mac);

void bcm_show_mac_table();

// For the discovery thread, which fills a second table and then swaps it in.
void bcm_mac_table_init();
void BeginMacTableUpdate();
void LearnCardMac(SwitchPort port, const ReversedMac& mac);
void CommitMacTableUpdate();

}  // namespace zor
