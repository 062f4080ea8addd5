#include "app/redundancy/fc_control.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "app/redundancy/control_status.h"
#include "base/numbers.h"
#include "board/fpga/registers.h"
#include "board/front_panel/leds.h"
#include "kernel/time.h"
#include "kernel/timer.h"
#include "kernel/trace.h"
#include "router/control/control_requests.h"
#include "router/control/control_state.h"
#include "services/log/fc_logger.h"

namespace zor {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kDualHotTimeout = 10s;
constexpr milliseconds kNoHotTimeout = 3s;
constexpr milliseconds kBlockAfterHandOver = 10s;
constexpr milliseconds kTimeToRelease = 200ms;

// Set while the condition lasts.
std::optional<uint32_t> dual_hot_deadline;
std::optional<uint32_t> no_hot_deadline;

void Log(const char* text) { GetLogger().Print("FC CONTROL: %s", text); }
void Trace(const char* text) { tracePrintf(kTraceFcRedundancy, "%s\n", text); }

uint32_t After(milliseconds time) { return tb_msec() + static_cast<uint32_t>(time.count()); }
bool IsLater(uint32_t a, uint32_t b) { return WrappingDifference(a, b) > 0; }
bool HasPassed(uint32_t deadline) { return IsLater(tb_msec(), deadline); }

// Starts the timer unless it runs, and returns whether it has run out.
bool RunsOut(std::optional<uint32_t>& deadline, milliseconds time) {
  if (!deadline) deadline = After(time);
  return HasPassed(*deadline);
}

bool TakeControlNow() {
  if (!CardAvailable()) return false;
  if (IsOtherInControl()) {
    FpgaWrite(FPGA_CONTROL_OUT, FpgaRead(FPGA_CONTROL_OUT) | kControlOutRequestRelease);
    kthread_sleep_for(kTimeToRelease);
    LatchControlStatus();
    if (IsOtherInControl()) Trace("Remote FC failed to release control");
  }
  SetInControl(true);  // Also takes the request back.
  ledOn(kLedInControl);
  return true;
}

void _TakeControl(ControlUrgency urgency) {
  constexpr const char* kNames[] = {"BOOTUP", "NORMAL", "FORCE", "NOW"};
  GetLogger().Print("FC CONTROL: Taking control %s\n", kNames[static_cast<int>(urgency)]);
  if (TakeControlNow()) return;
  Trace("Release Control in _TakeControl");
  FcReleaseControl(false);
}

bool ServeRequest() {
  if (std::exchange(control_requests.take, false)) {
    Trace("Take control requested");
    _TakeControl(ControlUrgency::kForce);
    return true;
  }
  if (std::exchange(control_requests.release, false)) {
    Trace("Release control requested");
    FcReleaseControl(control_requests.release_force);
    return true;
  }
  return false;
}

void WatchDualHot(bool dual_hot) {
  if (!dual_hot) {
    if (std::exchange(dual_hot_deadline, std::nullopt)) Log("Cards were dual hot now not");
    return;
  }
  Log("Running dual-hot");
  if (RunsOut(dual_hot_deadline, kDualHotTimeout) && IsBottomCard()) {
    Log("Bottom card releasing control (dual hot timeout)");
    FcReleaseControl(true);
    dual_hot_deadline.reset();
  }
}

void WatchNoHot(bool no_hot) {
  if (!no_hot) {
    if (std::exchange(no_hot_deadline, std::nullopt)) Log("Cards were 'no hot' now not");
    return;
  }
  Log("No cards in-control");
  if (RunsOut(no_hot_deadline, kNoHotTimeout) && IsTopCard()) {
    Log("Top card is taking control ('no hot' timeout)");
    _TakeControl(ControlUrgency::kForce);
    no_hot_deadline.reset();
  }
}

void HandOver() {
  Log("Remote is requesting control");
  Trace("Release Control NO force");
  FcReleaseControl(false);
  BlockLocalTakeControl(kBlockAfterHandOver);
}

void OnCardsChanged() {
  if (!CardAvailable()) {
    Trace("Release Control 1 force");
    FcReleaseControl(true);
    return;
  }
  Trace("!bWasCardAvailable && CardAvailable()");
  if (IsOtherInControl()) return;
  Trace("Take Control 1");
  if (IsAutoFailoverEnabled()) RequestTakeControl();
}

}  // namespace

void FcControlTask() {
  const bool bWasCardAvailable = CardAvailable();
  const bool in_control = IsInControl();
  LatchControlStatus();

  auto& blocked_until = control_requests.takes_blocked_until;
  if (blocked_until && HasPassed(*blocked_until)) {
    Log("Unblocking local take control");
    blocked_until.reset();
  }
  if (ServeRequest()) return;

  WatchDualHot(in_control && IsOtherInControl());
  WatchNoHot(!in_control && IsOtherOutOfControl());
  if (in_control && IsOtherRequestingControl()) HandOver();
  if (bWasCardAvailable != CardAvailable()) OnCardsChanged();
}

void HandleControlRequest(ControlUrgency urgency) {
  if (urgency == ControlUrgency::kNow) {
    Trace("Release control ctmNow");
    FcReleaseControl(true);
    return;
  }
  control_requests.release_force = urgency == ControlUrgency::kForce;
  control_requests.release = true;
}

void FcReleaseControl(bool force) {
  Trace("Release control request");
  const bool other_available = IsOtherControllerAvailable();
  if (!other_available && !force) {
    Log("Release control request failed as no other controller available");
    return;
  }
  SetInControl(false);
  ledOff(kLedInControl);
  Log(other_available ? "Release control request" : "Release control request forced");
}

void BlockLocalTakeControl(milliseconds time) {
  const uint32_t deadline = After(time);
  auto& blocked_until = control_requests.takes_blocked_until;
  if (blocked_until && IsLater(*blocked_until, deadline)) return;
  GetLogger().Print("FC CONTROL: Blocking local take control for %dms\n",
                    static_cast<int>(time.count()));
  blocked_until = deadline;
}

}  // namespace zor
