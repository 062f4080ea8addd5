// Puts fragmented datagrams together again, in the buffers that they arrived in. One that is not
// whole 10 s after its first fragment is dropped.
#pragma once

#include "net/ip/header.h"
#include "net/mbuf.h"

namespace zor {

// Takes a fragment, with its data at the IP header. Returns the chain of the datagram that it
// completes, with `header` changed to match, or null. Needs the stack lock.
mbuf* ip_reassemble(mbuf* fragment, IpHeader* header);

// Every 500 ms.
void ip_reass_timer();

void ip_reass_reset();

}  // namespace zor
