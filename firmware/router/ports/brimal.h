// The router end of the Brimal ASCII protocol: executes a control system's lines, answers them,
// and reports every executed change as a tally. docs/brimal.md describes it for its users.
#pragma once

#include <cstdint>
#include <span>

#include "router/ports/protocol_task.h"

namespace zor {

// Makes the port speak Brimal.
void brmlProtInit(PCB& pcb);

// Executes one line. A take that succeeds is silent, and every failure gets exactly one ".E".
void brmlInQHandler(PCB& pcb, const zor_mbuf& message);

// Queue destinations for a tally; they return whether any was not yet queued.
bool brmlTakeHandler(PCB& pcb, std::span<const TSrcDest> dests, uint16_t levels);
bool brmlLockHandler(PCB& pcb, std::span<const TSrcDest> dests);

// Send the queued route tallies, and lock tallies, with the values that hold at that moment.
void brmlSendUpdates(PCB& pcb);
void brmlSendBaUpdates(PCB& pcb);

}  // namespace zor
