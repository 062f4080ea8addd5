// IPv4 input and output. Nothing is forwarded, and what is sent has no options and is never
// fragmented. Everything here needs the stack lock.
#pragma once

#include <cstdint>

#include "net/error.h"
#include "net/ip/header.h"
#include "net/mbuf.h"

namespace zor {

struct route;

// Takes a received datagram and passes it to its protocol, or frees it.
void ip_input(mbuf* packet);

// Puts `header` in front of `payload`, which has the room, and sends it. Length, identification
// and a missing source are filled in. The packet is always consumed. `cache` keeps the route for
// the next call.
NetError ip_output(mbuf* payload, IpHeader header, route* cache = nullptr);

// Removes the options of the datagram at the packet's data, and corrects its lengths.
void ip_strip_options(mbuf* packet, IpHeader* header);

void ip_init_interface(ifnet* ifp);

// The identification for a datagram that is sent without `ip_output`.
uint16_t ip_next_id();

}  // namespace zor
