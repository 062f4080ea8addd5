// What the router needs of the application above it, which sets these at start-up.
#pragma once

#include <cstdint>

#include "base/hook.h"
#include "router/router_types.h"

namespace zor {

class CZORRouter;

// Every decide pulse, with the reference's frame count; in the FPGA interrupt thread. Clocks the
// redundancy arbiter.
extern Hook<void(TSwitchReference reference, uint32_t count)> decide_pulse_hook;

// The start-up sync with the peer is complete. Called once, by the card-link task.
extern Hook<void()> startup_sync_done_hook;

// Whether the peer said in its last status that it is in control, and has been heard lately.
// Called with the multi-master's lock held: it must take no lock of the router.
extern Hook<bool()> peer_in_control_hook;

// Initialises the frame's fan controller, as the last step of the router's own initialisation.
// Returns the fan tolerance in degrees.
extern Hook<uint8_t(CZORRouter& router)> fan_controller_init_hook;

}  // namespace zor
