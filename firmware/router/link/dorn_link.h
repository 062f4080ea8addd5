// The driver of the two card links. Each controller drives the cards on its own
// link while it is in control, and listens to its partner's link in standby.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "router/link/dorn_packet.h"
#include "router/router_types.h"

namespace zor {

inline constexpr int MAX_DORNS = 2;

// The time-outs that callers ask for. The link cuts these two to 2 and 3 ms.
inline constexpr std::chrono::milliseconds kDornStatusTimeout{5};
inline constexpr std::chrono::milliseconds kDornRegisterTimeout{10};

// Room for any reply: the link wants a byte to spare.
using DornReply = std::array<uint8_t, kDornMaxPacket + 1>;

// Takes over the receive interrupts of both links.
void dornInitLinks();

// The top controller drives link 0 and listens on link 1, the bottom one the reverse.
void dornSetLinkRoles(bool top_controller);

// Makes the controller's own link, or its partner's, the current one.
void dornSelectLink(bool in_control);

// Selects the link that the in-control flag calls for, and returns that flag.
bool dornFollowControl();

// To be called on each change of the in-control flag: selects the link at once
// and ends a listen that is under way. Never blocks.
void dornControlChanged(bool in_control);

// Sends `request` on the own link, once the take writers let it (below). With
// `wait` it returns whether a packet shorter than `reply` arrived within `timeout`,
// and copies it there. In standby nothing is sent and the call fails.
bool dornTransact(DornBytes request, DornBuffer reply, std::chrono::milliseconds timeout,
                  bool wait);

// The take writers come first on the own link. Called at each decide pulse of `reference`, in the
// interrupt thread: `write_due` when it has woken the writer to send what the pulse executed, and
// `more_due` when takes wait for a later pulse of the reference. Other transactions then leave
// the writer the link: none starts just after a pulse that woke it, nor while takes wait if it
// could still hold the link at the next pulse.
void dornDecidePulse(TSwitchReference reference, bool write_due, bool more_due);

// Waits for any packet on the partner's link. False after `timeout` of silence,
// or as soon as control is gained.
bool dornListen(std::chrono::milliseconds timeout);

// Bytes received so far on the partner's link, in control or not: they are its requests to the
// cards. Wraps.
uint32_t dornPartnerBytes();

// Drains the receive FIFO of a link. Called from the FPGA interrupt.
void receiveAndFrameDOrn(uint8_t dOrn);

// Prints the counters of both links.
void dornShowStats();

// The activity counter counts card sweeps in control and listens in standby. It
// starts again when control is gained. dornCountActivity returns the new count.
uint32_t dornCountActivity();
bool dornActivitySeen();
void dornClearActivity();

}  // namespace zor
