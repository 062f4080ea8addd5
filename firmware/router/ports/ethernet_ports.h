// The TCP router-protocol ports. Each serves one client, and a newer connection replaces it.
#pragma once

#include "router/ports/message_pool.h"
#include "router/ports/port_ids.h"

namespace zor {

// Starts listening on TCP 3737 (E1), 3738 (E2) and 3739, which carries no protocol.
void ethInit();

// The TCP half of getOutputBuffer() and queueOutput(), and the return of a buffer unsent.
zor_mbuf* ethGetOutputBuffer(PortId port);
void ethQueueOutput(zor_mbuf* buffer);
void ethReleaseOutputBuffer(zor_mbuf* buffer);

}  // namespace zor
