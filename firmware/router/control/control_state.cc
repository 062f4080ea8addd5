#include "router/control/control_state.h"
#include "kernel/timer.h"

#include <chrono>

#include "board/fpga/references.h"
#include "board/fpga/registers.h"
#include "board/pins.h"
#include "board/switch/bcm5324.h"
#include "kernel/console.h"
#include "router/control/control_requests.h"
#include "router/model/zor_router.h"
#include "router/ports/serial_lines.h"
#include "router/ports/vorda.h"
#include "storage/nv_store.h"

namespace zor {
namespace {

// The controllers of the first frame, addresses 0 and 1, give the frame count to all others.
constexpr uint8_t kLastFrameSyncAddress = 1;

constexpr uint32_t kPositionStrap = 0x01000000;  // Of port A; low on the top card.

bool auto_failover = false;

void ChangeFlag(bool on) {
  if (IsInControl() == on) return;
  SetInControlFlag(on);
  control_changed_hook(on);
}

void TakeOver() {
  bcm_setup_vlans(true);
  serSetInControl(true);
  ChangeFlag(true);
  setFrameSyncMaster(CZORRouter::ReadFcAddress() <= kLastFrameSyncAddress);
  FpgaWrite(FPGA_CONTROL_OUT, kControlOutInControl);
}

void StandBy() {
  ChangeFlag(false);
  bcm_setup_vlans(false);
  serSetInControl(false);
  setFrameSyncMaster(false);
  FpgaWrite(FPGA_CONTROL_OUT, 0);
}

}  // namespace

Hook<void(bool)> sc_in_control_hook;
Hook<void(bool)> control_changed_hook;
Hook<void(bool)> control_reported_hook;
ControlRequests control_requests;

void SetInControl(bool on) {
  sc_in_control_hook(on);
  // A host accepted by this controller must ask again after any change, whichever way it goes.
  vordaClearActive();
  if (on) {
    TakeOver();
  } else {
    StandBy();
  }
  control_reported_hook(on);
}

bool IsTopCard() { return !PinIsHigh(PinPort::kA, kPositionStrap); }

void InitPositionStrap() { PinsMakeInput(PinPort::kA, kPositionStrap); }

void WritePosition() {
  FpgaWrite(FPGA_POSITION, IsTopCard() ? 0 : 1);
  kthread_sleep_for(1ms);
}

void LoadAutoFailoverOption() {
  control_requests = {.takes_blocked_until = control_requests.takes_blocked_until};
  uint8_t stored = 0;
  if (nvRead({&stored, 1}, kNvAutoFailover) == 1) {
    auto_failover = stored != 0;
  } else {
    printf("Auto failover option not found. Set to default\n");
    auto_failover = true;
    if (!SaveAutoFailoverOption()) printf("Error in updating the auto failover option\n");
  }
  printf("FC Redundancy: %s\n", auto_failover ? "Enabled" : "Disabled");
}

bool SaveAutoFailoverOption() {
  const uint8_t stored = auto_failover;
  return nvWrite({&stored, 1}, kNvAutoFailover) == 0;
}

bool IsAutoFailoverEnabled() { return auto_failover; }

void SetAutoFailoverEnabled(bool on) { auto_failover = on; }

bool RequestTakeControl() {
  if (IsInControl() || control_requests.takes_blocked_until) return false;
  control_requests.release = false;
  control_requests.take = true;
  return true;
}

}  // namespace zor
