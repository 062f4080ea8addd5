// Requests left for the hardware-handshake state machine (app/redundancy/fc_control.h).
#pragma once

#include <cstdint>
#include <optional>

namespace zor {

struct ControlRequests {
  bool take = false;
  bool release = false;
  bool release_force = false;
  // While set, this controller may not ask for control. In tb_msec time.
  std::optional<uint32_t> takes_blocked_until;
};

extern ControlRequests control_requests;

}  // namespace zor
