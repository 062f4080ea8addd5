// Start-up of controller redundancy, and the one arbiter.
#pragma once

#include <cstdint>

#include "app/redundancy/hw_control.h"

namespace zor {

HwControl& GetHwControl();

// This controller's identity towards its peer: the MAC address of Ethernet unit 2.
uint64_t GetFcUid();

// Connects the arbiter to the frame pulses, the start-up sync and the take-control button, and
// starts the thread "FC Redundancy", which puts the controller in standby and ends.
void InitRedundancy();

// Starts the arbiter and lets the system controller start. Called once, when the start-up sync
// with the peer is complete.
void requestScStart();

}  // namespace zor
