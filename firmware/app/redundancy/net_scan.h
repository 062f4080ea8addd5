// The network scan: every controller announces itself on the card network, and works out from
// whom it hears whether it reaches each frame's cards directly or only through its partner.
// This product does not start it, so card RPCs always go directly.
#pragma once

#include <cstdint>

namespace zor {

class CDornRpcClient;

// Starts the threads "NET_SCAN_SVR" and "NET_SCAN" and the tunnel relay. Identities 0 and 1 are
// the controllers of one frame, 2 and 3 those of the other. The scan sets the relay flags of
// `card_client`.
void StartNetScan(uint32_t identity, CDornRpcClient& card_client);

// Lists the controllers that the running scan hears.
void PrintNetScan();

}  // namespace zor
