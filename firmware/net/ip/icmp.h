// ICMP: answers echo requests to an interface's own address, and ignores everything else.
#pragma once

#include "net/ip/header.h"
#include "net/mbuf.h"

namespace zor {

// Takes a datagram with its data at the IP header. Needs the stack lock.
void icmp_input(mbuf* packet, IpHeader header);

}  // namespace zor
