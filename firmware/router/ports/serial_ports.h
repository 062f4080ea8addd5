// The serial router-protocol ports: their lines, and an input and an output thread for each.
// Both controllers hear the shared lines, but only the one in control drives them.
#pragma once

#include "board/serial/uart.h"
#include "router/ports/message_pool.h"
#include "router/ports/port_ids.h"

namespace zor {

// Opens every channel and starts the threads: in master mode those of the pipe alone.
void serTasksInit();

// The serial half of getOutputBuffer(), queueOutput() and releaseOutputBuffer().
zor_mbuf* serGetOutputBuffer(PortId port);
void serQueueOutput(zor_mbuf* buffer);
void serReleaseOutputBuffer(zor_mbuf* buffer);

// The channel of port `index` + 1; null for an index outside 0 to 14.
Uart* serPortInHandler(int index);

// With echo on, every port sends back what it receives and executes nothing.
void serEchoSet(bool on);
bool serEchoGet();

// Console displays.
void serShowStatus();
void serShowOutStats();
void serShowStats();
void serClearOutStats();

}  // namespace zor
