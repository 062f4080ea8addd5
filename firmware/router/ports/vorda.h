// The frame controller as a slave on a Vorda link: it takes crosspoints for a host that it has
// accepted, and reports executed changes, one for each poll. All four ports share one link state.
// docs/vorda.md describes it for its users.
#pragma once

#include <cstdint>
#include <span>

#include "router/ports/protocol_task.h"

namespace zor {

// Makes the port speak Vorda.
void vordaProtInit(PCB& pcb);

// Handles one frame, given as its body and checksum, and answers with at most one.
void vordaHandleCommand(PCB& pcb, const zor_mbuf& message);

// Queues destinations for a tally while the host is accepted. Always false: tallies wait for polls.
bool vordaTakeHandler(PCB& pcb, std::span<const TSrcDest> dests, uint16_t levels);

// Sends the next tally if one is wanted, enabled and due, and otherwise the bare status.
void vordaSendStatus(PCB& pcb, bool with_tallies);

// Whether the host has been accepted. After any change of control it must ask again, and is not
// answered until this controller has heard the cards.
bool vordaIsActive();
void vordaClearActive();

}  // namespace zor
