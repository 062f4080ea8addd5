#include "router/router_hooks.h"

namespace zor {

Hook<void(TSwitchReference reference, uint32_t count)> decide_pulse_hook;
Hook<void()> startup_sync_done_hook;
Hook<bool()> peer_in_control_hook;
Hook<uint8_t(CZORRouter& router)> fan_controller_init_hook;

}  // namespace zor
