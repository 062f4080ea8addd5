#include "net/hooks.h"

namespace zor {

Hook<void(const mbuf*, const IpHeader&)> dhcp_input_hook;
Hook<void()> dhcp_timer_hook;
Hook<void(ether_softc*, bool)> dhcp_link_change_hook;
Hook<int(nvcfg_route_t*, int)> recall_route_hook;

}  // namespace zor
