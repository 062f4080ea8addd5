// A heartbeat between the two controllers of a frame, for the state machine in fc_control.h.
// This product does not start it: it needs the port that the arbiter's status server holds.
#pragma once

#include <cstdint>

namespace zor {

// Starts the threads "HB_SERV" and "HB_POLL". A standby that hears no other identity for five
// seconds calls RequestTakeControl, if the auto-failover option is on.
void StartHeartbeat(uint32_t identity);

}  // namespace zor
