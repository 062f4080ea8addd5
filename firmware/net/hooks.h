// What the stack asks of the services above it. Each may be left unset.
#pragma once

#include <cstdint>
#include <span>

#include "base/hook.h"
#include "net/ip/header.h"
#include "net/mbuf.h"

namespace zor {

struct nvcfg_route_t;

// Shown every sound datagram (data at its IP header), whoever it is for, under the stack lock.
// It only looks.
extern Hook<void(const mbuf* packet, const IpHeader& header)> dhcp_input_hook;

// Every 500 ms, without the stack lock.
extern Hook<void()> dhcp_timer_hook;

extern Hook<void(ether_softc* sc, bool up)> dhcp_link_change_hook;

// Reads a stored route. Returns the bytes found, or a negative number when there is none.
extern Hook<int(nvcfg_route_t* route, int entry)> recall_route_hook;

}  // namespace zor
