// A DHCP client for up to eight Ethernet interfaces. The frame controller enables it on
// none: every unit keeps the address of its preset.
//
// A lease is renewed with a single request and never expires by itself.
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "net/ether/softc.h"
#include "net/ip/header.h"

namespace zor {

// Starts or stops the client on an interface; either way it begins afresh. `user_word` is
// only stored.
void dhcp_enable(ether_softc* sc, bool enable, uint32_t user_word);
bool dhcp_is_enabled(const ether_softc* sc);

// Adds an option, up to ten, to every message of the interface. `value` is not copied.
void dhcp_add_option(ether_softc* sc, uint8_t code, ByteSpan value);

// Has the stack call the three functions below.
void dhcp_attach();

// Looks at a received datagram, under the stack lock, and leaves it to the stack.
void dhcp_input(const mbuf* packet, const IpHeader& header);
// Every 500 ms.
void dhcp_timer();
// A link that comes up starts afresh; one that goes down gives up its leased address.
void dhcp_link_change(ether_softc* sc, bool up);

}  // namespace zor
