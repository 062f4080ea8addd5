/*
 * Owns the arbiter and ties it to the rest of the controller through hooks. InitRedundancy
 * installs them and then spawns the short set-up thread; the arbiter itself gets its identity
 * later, when the sync hook calls requestScStart.
 */
#include "app/redundancy/redundancy.h"

#include <optional>

#include "board/front_panel/board_status.h"
#include "board/front_panel/leds.h"
#include "board/run_state.h"
#include "kernel/console.h"
#include "kernel/thread.h"
#include "net/units.h"
#include "router/control/control_state.h"
#include "router/router_hooks.h"
#include "services/network_settings.h"

namespace zor {
namespace {

constexpr int kThreadPriority = 14;
constexpr size_t kThreadStackSize = 0x8000;

HwControl arbiter;
kthread_t setup_thread;
std::optional<uint64_t> uid;

void fcRedundancyTask() {
  LoadAutoFailoverOption();
  SetInControl(false);
  ledOff(kLedInControl);
  InitPositionStrap();
  WritePosition();
  MarkRedundancyStarted();
}

}  // namespace

HwControl& GetHwControl() { return arbiter; }

uint64_t GetFcUid() {
  // The address is read at the first call only, so the identity stays the same for the rest of the
  // run.
  if (!uid) {
    uint64_t number = 0;
    // The first byte ends up highest: 00:11:22:33:44:55 gives 0x0000001122334455, with the top 16
    // bits zero.
    for (const uint8_t byte : get_mac_address(kPrimaryInterfaceUnit)) number = number << 8 | byte;
    uid = number;
    printf("FC pri %08x UID %016llx\n", 0u, static_cast<unsigned long long>(number));
  }
  return *uid;
}

void InitRedundancy() {
  decide_pulse_hook.Set(
      [](TSwitchReference reference, uint32_t count) { arbiter.Tick(reference, count); });
  startup_sync_done_hook.Set(requestScStart);
  peer_in_control_hook.Set([] { return arbiter.IsRemoteInControl(); });
  force_take_control_hook.Set([] { arbiter.ForceTakeControl(); });
  kthread_spawn<fcRedundancyTask>(setup_thread, "FC Redundancy", kThreadPriority, kThreadStackSize);
}

void requestScStart() {
  MarkScStartRequested();
  arbiter.Init(GetFcUid());
}

}  // namespace zor
