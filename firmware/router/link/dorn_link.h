// The driver of the two card links. Each controller drives the cards on its own
// link while it is in control, and listens to its partner's link in standby.
#pragma once

#include <chrono>
#include <cstdint>

#include "router/link/dorn_packet.h"

namespace zor {

inline constexpr int MAX_DORNS = 2;

// The time-outs that callers ask for. The link cuts these two to 2 and 3 ms.
inline constexpr std::chrono::milliseconds kDornStatusTimeout{5};
inline constexpr std::chrono::milliseconds kDornRegisterTimeout{10};

// Prepares both links and takes over their receive interrupts.
void dornInitLinks();

// The top controller drives link 0 and listens on link 1, the bottom one the reverse.
void dornSetLinkRoles(bool top_controller);

// Makes the controller's own link, or its partner's, the current one.
void dornSelectLink(bool in_control);

// Selects the link that the in-control flag calls for, and returns that flag.
bool dornFollowControl();

// To be called on each change of the in-control flag: selects the link at once
// and ends a listen that is under way. Never blocks.
void dornControlChanged();

// Sends `request` on the current link. With `wait` it returns whether a packet
// shorter than `reply` arrived within `timeout`, and copies it there. Nothing is
// ever sent on the partner's link: a request in standby fails.
bool dornTransact(DornBytes request, DornBuffer reply, std::chrono::milliseconds timeout,
                  bool wait);

// Waits for any packet on the partner's link. False after `timeout` of silence,
// or as soon as control changes.
bool dornListen(std::chrono::milliseconds timeout);

// Drains the receive FIFO of a link. Called from the FPGA interrupt.
void receiveAndFrameDOrn(uint8_t dOrn);

// Prints the counters of both links.
void dornShowStats();

// The activity counter counts card sweeps in control and listens in standby. It
// starts again when control is gained. dornCountActivity returns the new count.
uint16_t dornCountActivity();
bool dornActivitySeen();
void dornClearActivity();

}  // namespace zor
