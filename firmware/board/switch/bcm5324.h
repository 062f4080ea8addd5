// The three Ethernet switch chips that join the cards, the processor and the two network sockets.
// The thread "bcm" follows their links and learns each card's MAC address once a second.
// Every function may be called from any thread after bcm_init().
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "board/switch/mac_table.h"
#include "board/switch/port_map.h"

namespace zor {

// Sets the chips up and starts the thread "bcm". Needs ledInit().
void bcm_init();

// Opens the card ports to the processor while it is in control, and isolates them while not.
void bcm_setup_vlans(bool in_control);

void bcm_set_repeater_mode(bool on);

// A port's link as the last pass saw it.
bool bcm_port_link_up(SwitchPort port);
// The network sockets' links; false until the first pass is done.
bool bcm_rear_link_up();
bool bcm_front_link_up();

// How often each port has lost its link. Both return 0.
using DepartureCounts = std::array<std::array<uint32_t, kSwitchPorts>, kSwitchChips>;
int bcm_get_all_departure_counts(DepartureCounts& counts);
// Fills one count per card address; 0 for an address that no port carries.
int bcm_get_departure_count(std::span<const uint32_t> card_addresses, std::span<uint32_t> counts);

// Console displays.
void bcm_show_temperatures();
void bcm_show_card_ports();
void bcm_dump_mib(unsigned slot_or_address);

}  // namespace zor
