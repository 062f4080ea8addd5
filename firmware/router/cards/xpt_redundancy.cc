/*
 * Steers outputs between their main and redundant crosspoint paths by the standards read at input
 * and output. The sweep locks and checks one output at a time: it gives up while a take is pending
 * or when no redundant route exists, then looks for a lost main card, waits out recent changes,
 * classifies the signal and steps the automatic mode. A step ends in a take on the redundancy
 * level, and the next check reads the mode back from there, so the mode itself is not stored here.
 * The alarm is served separately, a short delay after a mode has been written.
 */
#include "router/cards/xpt_redundancy.h"

#include <utility>

#include "base/assert.h"
#include "base/fixed_string.h"
#include "kernel/critical_section.h"
#include "kernel/time.h"
#include "kernel/trace.h"
#include "router/cards/signal_standard.h"
#include "router/fault_hooks.h"
#include "router/model/zor_router.h"
#include "router/router_locks.h"

namespace zor {

enum class XptRedundancy::Signal : uint8_t { kMainGood, kUnknown, kMainBadRedGood, kMainBadRedBad };

// The output being checked.
struct XptRedundancy::Check {
  uint16_t output;
  uint16_t source;
  uint16_t mode;
  uint64_t now;
  OutputState& state;

  int number() const { return output + 1; }
};

namespace {

// Used twice on the way to the redundant path: main must stay bad this long, and then the
// redundant signal must stay good this long, so a normal move takes about four seconds.
constexpr auto kFaultDelay = 2000ms;
constexpr auto kInputHoldOff = 500ms;
// After a take. The cards of two frames take longer to read.
constexpr auto kOneFrameHoldOff = 500ms;
constexpr auto kTwoFrameHoldOff = 2000ms;
constexpr auto kAlarmDelay = 1000ms;
constexpr auto kFaultLength = 10s;
constexpr uint8_t kMissingChecksTolerated = 3;

constexpr uint8_t kAllFormats = CardCapability::kSd | CardCapability::kHd | CardCapability::k3G;
constexpr size_t kMainPath = 0;
constexpr size_t kRedundantPath = 1;

// Indexed by the mode number read from the redundancy level, so the order must follow those
// numbers.
constexpr const char* kModeNames[] = {"man main",  "man red",  "man shadow",
                                      "auto main", "auto red", "auto shadow"};
constexpr const char* kSignalNames[] = {"MAIN_GOOD", "UNKNOWN", "MAIN_BAD_RED_GOOD",
                                        "MAIN_BAD_RED_BAD"};

// One path of an output, for its current source.
struct Path {
  Path(const CZORRouter& router, uint16_t output, uint16_t source, size_t which)
      : table(static_cast<int>(router.RouteTableOf(output, source))) {
    router.ActiveConfig().GetRoute(output, which, &card, &port, table);
  }
  uint8_t xpt_id() const { return card & CFrameConfig::kXptCardIdMask; }

  int table;
  uint8_t card = 0;  // 0 when there is no such path.
  uint16_t port = 0;
};

bool IsValidStandard(uint16_t standard) {
  return standard != kStandardNoLock && standard != kStandardUndetermined;
}

uint8_t FormatOf(uint16_t standard) {
  if (standard == kStandard3G) return CardCapability::k3G;
  return standard == kStandardHd ? CardCapability::kHd : CardCapability::kSd;
}

auto TimeOfDay() {
  timeval time;
  clock_gettimeofday(time);
  return Format<20>("%10u.%06u", time.tv_sec, time.tv_usec);
}

}  // namespace

XptRedundancy::XptRedundancy(CZORRouter& router) : router_(router) {}

void XptRedundancy::Initialise() {
  outputs_.fill({.fault = {}, .hold_off = {}, .main_missing = 0, .formats = kAllFormats});
  input_standards_ = {};
  defaults_pending_ = false;
  alarm_check_.Clear();
  fault_ends_.Clear();
}

void XptRedundancy::SetOutputCapabilities(uint16_t first, uint16_t formats) {
  ZOR_ASSERT_AS(first + kSignalsPerCard <= kMaxOutputs,
                "(nOutputCardStart + (MAX_ZORIO_OUTPUTS-1)) < MAX_ZOR_XLINK_OUTPUTS");
  for (OutputState& state : std::span(outputs_).subspan(first, kSignalsPerCard)) {
    state.formats = static_cast<uint8_t>(formats);
  }
}

bool XptRedundancy::IsPriorityOutput(uint16_t output) const {
  return output < kMaxOutputs && router_.ActiveConfig().xptRedundancyPriority[output] == 1;
}

void XptRedundancy::BackoffOutputRedundancy(std::span<const uint16_t> outputs) {
  const uint64_t now = tb_msec64();
  const auto delay = router_.frame_count() > 1 ? kTwoFrameHoldOff : kOneFrameHoldOff;
  for (uint16_t output : outputs) {
    if (output < kMaxOutputs) outputs_[output].hold_off.Start(now, delay);
  }
}

std::optional<uint16_t> XptRedundancy::Read(uint16_t output, uint16_t level_mask) const {
  TSrcDest value = 0;
  if (!router_.multi_master().GetXpt(output, level_mask, &value)) return std::nullopt;
  return value;
}

bool XptRedundancy::TakeMode(uint16_t output, uint16_t mode) {
  return router_.multi_master().TakeOwnChange(output, mode, kRedundancyLevel);
}

// ---- The sweep.

void XptRedundancy::CheckRedundancy() {
  for (int frame = 0; frame < router_.ActiveConfig().subFrameCount; ++frame) {
    for (const CDornZOROutput& card : router_.cards()[frame].outputs) {
      if (!card.IsPresent()) continue;
      for (int local = 0; local < card.GetOutputCount(); ++local) {
        // Held for one output at a time, so that other users of the lock can get in during a long
        // sweep.
        RouterGuard guard;
        CheckOutputRedundancy(card.OutputAt(local));
      }
    }
  }
  if (defaults_pending_) {
    RedundancyGuard guard;
    RequestDefaultModes();
  }
}

// While takes are not enabled the request stays pending, and each sweep tries it again.
void XptRedundancy::RequestDefaultModes() {
  defaults_pending_ = !router_.multi_master().IsEnabled();
  if (!defaults_pending_) ApplyDefaultModes();
}

void XptRedundancy::ApplyDefaultModes() {
  const CFrameConfig& config = router_.ActiveConfig();
  const uint16_t mode =
      config.redundantXpts == CFrameConfig::kRedundancyAuto ? kAutoMain : kManualMain;
  for (uint16_t output = 0; output < kMaxOutputs; ++output) {
    // A small frame's monitor destinations lie among these numbers, and have no mode.
    if (router_.multi_master().IsMonitorDest(output)) continue;
    const bool is_protected = config.GetRouteXptCard(output, kRedundantPath, 0) != 0 ||
                              config.GetRouteXptCard(output, kRedundantPath, 1) != 0;
    // A mode that can't be read counts as already right and gets no take. With automatic
    // redundancy configured, an unprotected output found in auto shadow is taken to auto main.
    if (!is_protected && Read(output, kRedundancyLevelMask).value_or(mode) != mode) {
      TakeMode(output, mode);
    }
  }
}

// ---- The check of one output.

void XptRedundancy::CheckOutputRedundancy(uint16_t output) {
  if (output >= kMaxOutputs) return;
  const CZorMultiMasterRouter& takes = router_.multi_master();
  // With a take under way, the source and mode read below could be out of date before the check
  // acts on them.
  if (takes.IsPending(kVideoLevel, output) || takes.IsPending(kRedundancyLevel, output)) {
    tracePrintf(kTraceXptRedundancy,
                "OP%d Take on main or red levels in progress, check routes aborted\n", output + 1);
    return;
  }
  const auto source = Read(output, kVideoLevelMask);
  const auto mode = Read(output, kRedundancyLevelMask);
  if (!source || !mode) return;
  const Check check = {output, *source, *mode, tb_msec64(), outputs_[output]};

  router_.monitors().StopExpiredClaims(check.now);
  if (Path(router_, output, *source, kRedundantPath).card == 0) {
    tracePrintf(kTraceXptRedundancy, "OP%d No redundant route available for this output\n",
                check.number());
    return;
  }
  if (router_.monitors().IsBlockedByMonitor(*source)) {
    tracePrintf(kTraceXptRedundancy, "IP %d is blocked by monitor\n", *source + 1);
    return;
  }
  // Manual modes and auto redundant end here, so an output on the redundant path is not brought
  // back to main by its own check.
  if (*mode != kAutoMain && *mode != kAutoShadow) return;
  // The lost card is looked for first, so that a running hold-off can't delay the fast switch.
  if (MainXptLost(check) || IsHeldOff(check)) return;

  const Signal signal = Classify(check);
  if (*mode == kAutoMain) {
    StepAutoMain(check, signal);
  } else {
    StepAutoShadow(check, signal);
  }
}

// Counts checks in a row without a working main card: the first three are let pass and the fourth
// switches. True means that the switch was tried, not that it worked. The count is back at 0 by
// then, so after a failure the next try comes at the fourth missing check from there.
bool XptRedundancy::MainXptLost(const Check& check) {
  const Path main(router_, check.output, check.source, kMainPath);
  uint8_t& missing = check.state.main_missing;
  if (main.card == 0) return false;
  if (router_.cards().FindWorkingXpt(main.xpt_id()) != nullptr) {
    missing = 0;
    return false;
  }
  if (missing < kMissingChecksTolerated) {
    ++missing;
    tracePrintf(kTraceXptRedundancy, "OP%d main XPT missing count %d\n", check.number(), missing);
    return false;
  }
  missing = 0;
  tracePrintf(kTraceXptRedundancy, "OP%d main XPT lost, fast track redundant\n", check.number());
  SwitchToRedundant(check.output);
  return true;
}

// Stores the new reading and compares it with the one before, so a changed standard passes only
// when it is seen again. A repeated but invalid standard is refused as well.
bool XptRedundancy::InputIsStable(uint16_t input) {
  if (input >= kMaxInputs) return false;
  const uint16_t standard = router_.GetInputStandard(input);
  if (std::exchange(input_standards_[input], standard) == standard) {
    return IsValidStandard(standard);
  }
  if (IsValidStandard(standard)) {
    tracePrintf(kTraceXptRedundancy, "Input %d standard has changed\n", input + 1);
  } else {
    tracePrintf(kTraceXptRedundancy, "Input %d standard not valid or unknown\n", input + 1);
  }
  return false;
}

// A dark output proves nothing while its input is bad, or has only just changed.
bool XptRedundancy::IsHeldOff(const Check& check) {
  OutputState& state = check.state;
  const char* changed = nullptr;
  if (!InputIsStable(check.source)) {
    changed = "standard";
    state.hold_off.Start(check.now, kInputHoldOff);
  } else if (state.hold_off.Passed(check.now)) {
    // The check that finds the hold-off over is skipped too. After a single change at 0 ms, a
    // check at 600 ms clears the timer, and the one after it is the first to classify.
    changed = "source";
    state.hold_off.Clear();
  } else {
    return state.hold_off.running();
  }
  // Time counted against the earlier signal must not count against the new one.
  state.fault.Clear();
  if (check.mode == kAutoShadow) {
    tracePrintf(kTraceXptRedundancy, "OP%d input %s change, leaving shadow mode\n", check.number(),
                changed);
    TakeMode(check.output, kAutoMain);
  }
  return true;
}

// Call this only after IsHeldOff has returned false: that ensures that the source lies within the
// input table and that its stored standard is a valid one. The tests that explain a dark output
// come before the one that blames the main path.
XptRedundancy::Signal XptRedundancy::Classify(const Check& check) {
  const auto place = router_.cards().FindOutputCard(check.output);
  if (!place) return Signal::kUnknown;
  const uint16_t input = input_standards_[check.source];
  uint16_t output = 0;
  uint16_t redundant = 0;
  bool bypassed = false;
  {
    RedundancyGuard guard;
    const CDornZOROutput& card = router_.cards().OutputCard(*place);
    output = card.GetOutputStandard(place->local);
    redundant = card.GetSecondPathStandard(place->local);
    bypassed = card.IsOutputBypassed(place->local);
  }

  if (output == kStandardUndetermined) {
    tracePrintf(kTraceXptRedundancy, "OP%d Output standards not unknown\n", check.number());
    return Signal::kUnknown;
  }
  if (bypassed) {
    tracePrintf(kTraceXptRedundancy, "OP%d Output is bypassed, no redundancy\n", check.number());
    return Signal::kMainGood;
  }
  // An output that can't pass the format is expected to be dark. With just SD and HD in `formats`,
  // a 3G input leaves no common bit, and main counts as good because the redundant path would not
  // help.
  if (!(check.state.formats & FormatOf(input))) {
    tracePrintf(kTraceXptRedundancy, "OP%d Output can't handle input std IP%d (%d)\n",
                check.number(), check.source + 1, input);
    return Signal::kMainGood;
  }
  // Any locked standard counts as good, even one that differs from the input's.
  if (output != kStandardNoLock) return Signal::kMainGood;
  if (IsTracing(kTraceXptRedundancy)) {
    tracePrintf(kTraceXptRedundancy, "OP%d & IP%d %s std differ: IPSTD %d, OPSTD %d, REDSTD %d \n",
                check.number(), check.source + 1, TimeOfDay().c_str(), input, output, redundant);
  }
  // The redundant path is held to more: it must show the input's own standard.
  return redundant == input ? Signal::kMainBadRedGood : Signal::kMainBadRedBad;
}

void XptRedundancy::StepAutoMain(const Check& check, Signal signal) {
  Deadline& fault = check.state.fault;
  if (signal == Signal::kMainGood || signal == Signal::kUnknown) {
    // Restarted and not cleared, so the delay runs from the last check that was not bad. With the
    // timer running, good at 1000 ms and bad from 1100 ms on leads to shadow mode from 3000 ms,
    // not 3100 ms.
    if (fault.running()) fault.Start(check.now, kFaultDelay);
  } else if (!fault.running()) {
    fault.Start(check.now, kFaultDelay);
    TraceStep(check, signal, "fault detected");
  } else if (fault.Passed(check.now)) {
    TraceStep(check, signal, "main still faulty, go to shadow mode");
    // Cleared whether or not the request succeeds: shadow mode then starts a count of its own, and
    // after a failure the fault must last another full delay before the next request.
    fault.Clear();
    if (!RequestShadow(check.output, check.source)) {
      TraceStep(check, signal, "shadow request failed");
    }
  }
}

// Main good leads back at once, while going on to redundant needs the full delay with main bad and
// redundant good at each check. If a check at 1500 ms gives kUnknown, the move comes no sooner
// than 3500 ms.
void XptRedundancy::StepAutoShadow(const Check& check, Signal signal) {
  Deadline& fault = check.state.fault;
  if (signal == Signal::kMainGood) {
    TraceStep(check, signal, "main good, leave shadow mode");
    TakeMode(check.output, kAutoMain);
    fault.Clear();
  } else if (signal != Signal::kMainBadRedGood) {
    fault.Start(check.now, kFaultDelay);
    TraceStep(check, signal, "stay in shadow mode");
  } else if (fault.Passed(check.now)) {
    TraceStep(check, signal, "switch to redundant mode");
    TakeMode(check.output, kAutoRedundant);
    fault.Clear();
  } else {
    if (!fault.running()) fault.Start(check.now, kFaultDelay);
    TraceStep(check, signal, "waiting for shadow timeout");
  }
}

void XptRedundancy::TraceStep(const Check& check, Signal signal, const char* event) const {
  if (!IsTracing(kTraceXptRedundancy)) return;
  tracePrintf(kTraceXptRedundancy, "OP%d %s %s (level %s, signal %s, count %u)\n", check.number(),
              TimeOfDay().c_str(), event, kModeNames[check.mode],
              kSignalNames[static_cast<int>(signal)], check.state.fault.at());
}

// ---- Getting onto the redundant path.

bool XptRedundancy::RequestShadow(uint16_t output, uint16_t source) {
  const Path path(router_, output, source, kRedundantPath);
  const CDornZORXpt* xpt = router_.cards().FindWorkingXpt(path.xpt_id());
  if (xpt == nullptr) {
    tracePrintf(kTraceXptRedundancy, "OP%d No route, route=%d, Ip=%d,InGrp=%d\n", output + 1,
                path.card, source + 1, path.table);
    return false;
  }
  const int other = xpt->GetComplementaryDest(path.port, output);
  // An output that has the port in both its route tables is listed twice.
  if (other >= 0 && other != output && !FreeSharedPort(output, other)) return false;
  // Comes after the other output has been sent to main, as the two may not use the port at once.
  return TakeMode(output, kAutoShadow);
}

// A redundant port may serve two outputs, one at a time.
bool XptRedundancy::FreeSharedPort(uint16_t output, uint16_t other) {
  if (router_.multi_master().IsPending(kRedundancyLevel, other)) {
    tracePrintf(kTraceXptRedundancy,
                "OP%d xpt complementary output OP%d change in progress, no shadow\n", output + 1,
                other + 1);
    return false;
  }
  const auto mode = Read(other, kRedundancyLevelMask);
  if (!mode || IsMainMode(*mode)) return true;

  // An output whose card is present yields only to a priority output, and only from an automatic
  // mode. One without its card yields to any output.
  if (router_.IsOutputCardPresent(other)) {
    if (!IsPriorityOutput(output)) {
      tracePrintf(kTraceXptRedundancy, "OP%d xpt in use by complimentary output\n", other + 1);
      return false;
    }
    if (!IsAutomaticMode(*mode)) {
      tracePrintf(kTraceXptRedundancy, "OP%d xpt in use by manual output\n", output + 1);
      return false;
    }
  }
  tracePrintf(kTraceXptRedundancy, "OP%d Switch comp route (OP%d) to main\n", output + 1,
              other + 1);
  TakeMode(other, kAutoMain);
  return true;
}

// Goes through shadow first because that request finds a working card and frees a shared port,
// then takes redundant without waiting for a good signal. A mode that can't be read counts as
// manual main, so the switch is still tried.
void XptRedundancy::SwitchToRedundant(uint16_t output) {
  const auto source = Read(output, kVideoLevelMask);
  if (IsRedundantMode(Read(output, kRedundancyLevelMask).value_or(kManualMain))) {
    tracePrintf(kTraceXptRedundancy, "OP%d AlreadyRedundant\n", output + 1);
  } else if (source && RequestShadow(output, *source)) {
    TakeMode(output, kAutoRedundant);
  } else {
    tracePrintf(kTraceXptRedundancy, "OP%d cannot be switched\n", output + 1);
  }
}

// ---- The alarm.

void XptRedundancy::NoteModeWritten() {
  const CriticalSection section;
  // Later writes join a check that is already waiting: writes at 0, 300 and 900 ms give one check
  // from 1000 ms on. Restarting the timer each time could put the check off without end.
  if (!alarm_check_.running()) alarm_check_.Start(tb_msec64(), kAlarmDelay);
}

// Clears the request, so that a mode written from here on gets a check of its own.
bool XptRedundancy::TakeAlarmCheck(uint64_t now) {
  const CriticalSection section;
  const bool due = alarm_check_.Passed(now);
  if (due) alarm_check_.Clear();
  return due;
}

// The alarm follows whether a redundant path is in use and is reported just when that changes. The
// fault is raised by each check, even with the alarm unchanged, and ends ten seconds after the
// last one.
void XptRedundancy::UpdateRedundancyAlarm() {
  const uint64_t now = tb_msec64();
  if (TakeAlarmCheck(now)) {
    const bool in_use = router_.multi_master().AnyRedundantPathInUse();
    if (std::exchange(alarm_raised_, in_use) != in_use) router_faults.redundant_xpt_alarm(in_use);
    router_faults.redundant_xpt_fault(true);
    fault_ends_.Start(now, kFaultLength);
  }
  if (fault_ends_.Passed(now)) {
    router_faults.redundant_xpt_fault(false);
    fault_ends_.Clear();
  }
}

}  // namespace zor
