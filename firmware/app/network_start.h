// The network's steps of the start-up sequence.
#pragma once

namespace zor {

// With the clear-config jumper: stores settings under which unit 0 is at a known address.
void StoreFallbackNetworkSettings();

// Starts the stack and its three units with the settings that have been loaded.
void StartNetwork();

// Starts a unit's driver and gives it to the stack, if the unit has an Ethernet address. Needs the
// stack lock.
void attachEthernetUnit(int unit);

// Scrolls the addresses of the two outside connections across the front display, once.
void showIpAddresses();

}  // namespace zor
