// The fans' supervision: finding them, judging their readings, and their traps and alarms.
#include <algorithm>
#include <span>
#include <utility>

#include "app/alarms/alarms.h"
#include "app/fans/zor_fan_controller.h"
#include "app/mib/faults.h"
#include "kernel/console.h"
#include "kernel/time.h"
#include "kernel/trace.h"
#include "router/model/zor_router.h"

namespace zor {
namespace {

constexpr uint64_t kFaultDelayMs = 5'000;
constexpr uint64_t kSpinUpGraceMs = 10'000;
constexpr uint64_t kFixedStepUpMs = 60'000;

constexpr uint32_t kInterfaceModeMask = 0x7;

// What the router reports for a card that is over its limit or does not answer. As a margin it
// stands for "none can be given".
constexpr uint16_t kCardInTrouble = 250;
// Small but positive: the integrator grows by only 1 a second, so the fans of a row without
// readings slow gradually, and a fixed speed is not stepped up.
constexpr float kMarginWithoutCards = 1;

// Whether a condition that holds now has outlasted `deadline`, which it sets if there is none.
bool Outlasts(uint64_t& deadline, uint64_t now, uint64_t delay) {
  // Zero means that no deadline is running. The call that sets one returns false, and the caller
  // must put it back to 0 once the condition ends.
  if (deadline == 0) deadline = now + delay;
  return now > deadline;
}

// Follows a reading that is good at once, but bad only after a deadline.
struct Verdict {
  bool faulty;
  bool trap_due;
};
// `ok_since` is nonzero while the last reported state is good, so a trap falls due only on a
// change. A reading that turns bad at 10,000 sets the deadline to 15,000; until that has passed
// the result is neither faulty nor due, and afterwards it is faulty on every pass but due on the
// first alone. One good reading cancels the deadline.
Verdict Judge(bool good, uint64_t& ok_since, uint64_t& deadline, uint64_t now) {
  if (good) {
    deadline = 0;
    return {.faulty = false, .trap_due = std::exchange(ok_since, now) == 0};
  }
  if (!Outlasts(deadline, now, kFaultDelayMs)) return {};
  return {.faulty = true, .trap_due = std::exchange(ok_since, 0) != 0};
}

void ReportPresence(int number, bool present) {
  snmpSetFanPresenceFault(number, present);
  tracePrintf(kTraceSnmpFanTrap, "TRAP: Fan %d Presence %d\n", number, present);
}

void ReportSpeed(int number, bool ok) {
  snmpSetFanSpeedFault(number, ok);
  tracePrintf(kTraceSnmpFanTrap, "TRAP: Fan %d Speed %d\n", number, ok);
}

void ReportTemperature(int number, bool ok, int degrees) {
  snmpSetFanTempFault(number, ok);
  tracePrintf(kTraceSnmpFanTrap, "TRAP: Fan %d Temperature %d\n", number, degrees);
}

}  // namespace

// Takes each fan through detection, measurement and supervision in that order, since each step
// relies on what the one before wrote to the record. The findings gather over all the fans and set
// the alarms once at the end, so that a sound fan cannot clear an alarm that another has caused.
void CZORFanController::Monitor() {
  const uint64_t now = tb_msec64();
  if (!std::exchange(probing_begun, true)) {
    // The start-up grace may have passed in standby, and an older fan takes two probes to find.
    for (Fan& fan : fans) fan.absentDeadline = std::max(fan.absentDeadline, now + kFaultDelayMs);
  }
  Findings findings;
  for (uint32_t fan = 0; fan < kFanCount; ++fan) {
    Detect(fan);
    Measure(fan);
    const bool present = fans[fan].present;
    if (present) {
      SupervisePresent(fan, now, findings);
      if (mode == FanMode::kFixed) HoldFixedSpeed(fan, now);
    } else {
      SuperviseAbsent(fan, now, findings);
    }
    if (IsTraced(fan)) {
      printf("%d, %d, ", RoundSpeed(GetFanSpeed(fan)), GetFanTemperature(fan));
      if (mode == FanMode::kFixed) printf("fs=%d,", static_cast<int>(fans[fan].fixedSpeed));
    }
    // Only a fan that was not found moves to another interface, and does so last; the next pass
    // then detects it in the new mode.
    if (!present) ProbeNextInterface(fan);
  }
  alarm_set_active(kAlarmFanMissing, findings.fan_missing);
  alarm_set_active(kAlarmFrameOverTemp, findings.frame_too_hot);
}

void CZORFanController::Detect(uint32_t fan) {
  struct Kind {
    const CFanType* type = nullptr;
    const FanSpeedRange* range = nullptr;
    Protocol protocol = Protocol::kNone;
  };
  // By bits 12 to 14 of the tachometer word.
  static constexpr std::array<Kind, 8> kAdvancedKinds = {{
      {&typeStd, &periodRange, Protocol::kAdvanced},
      {&type2Wire, &periodRange, Protocol::kAdvanced},
      {},
      {&type4Wire, &periodRange, Protocol::kAdvanced},
      {&typeBX, &bxPeriodRange, Protocol::kAdvanced},
  }};
  constexpr int kKindShift = 12;

  // Stays empty if nothing answers or the mode or kind is not listed. The record then loses its
  // type and range.
  Kind kind;
  const uint32_t tachometer = ReadRegister(FPGA_FAN_TACH, fan);
  if (!(tachometer & kFanReadingAbsent)) {
    switch (ReadRegister(FPGA_FAN_MODE, fan) & kInterfaceModeMask) {
      case kStandardInterface:
        kind = {&typeStd, &codeRange, Protocol::kOriginalStandard};
        break;
      case kTq2Interface:
        kind = {&type2Wire, &codeRange, Protocol::kOriginalTq2};
        break;
      case kAdvancedInterface:
        // A word of 0x3123 gives 3, the 4-wire fan. The remainder keeps the index within the
        // table.
        kind = kAdvancedKinds[(tachometer >> kKindShift) % kAdvancedKinds.size()];
        break;
    }
  }

  Fan& record = fans[fan];
  // A fan exchanged between two passes may have another scale, and must be taken up afresh.
  if (kind.range != record.range) record.present = false;
  record.type = kind.type;
  record.range = kind.range;
  record.protocol = kind.protocol;
  record.gainIndex = kind.protocol == Protocol::kAdvanced ? kPeriodGains : kCodeGains;
}

void CZORFanController::Measure(uint32_t fan) {
  Fan& record = fans[fan];
  const float speed = GetFanSpeed(fan);
  if (speed == kUnknownFanSpeed) {
    record.present = false;
    // The flag makes ApplyGroupErrors bring the rest of the row to full speed in place of the
    // missing fan.
    record.errorFlag = true;
    record.speedStatus = record.temperatureStatus = kUnknown;
    return;
  }

  const auto status = [](auto reading, auto unknown, auto low, auto high) {
    // The marker for an unknown reading must be tested first, for it lies below the permitted
    // range and would pass for a fault.
    if (reading == unknown) return kUnknown;
    return reading < low || reading > high ? kOutOfRange : kInRange;
  };
  const CFanType& type = *record.type;
  const auto speed_status = [&](float rpm) {
    return status(rpm, kUnknownFanSpeed, type.GetMinSpeed(), type.GetMaxSpeed());
  };
  record.speedStatus =
      speed_status(speed) | (type.HasAuxTach() ? speed_status(GetFanAuxSpeed(fan)) : kInRange);
  record.temperatureStatus = status(GetFanTemperature(fan), kNoFanTemperature,
                                    type.GetMinTemperature(), type.GetMaxTemperature());

  // Runs only when a fan is taken up. Detect clears `present` when the range changes, so the
  // limits are always those of the current scale.
  if (!std::exchange(record.present, true)) {
    ResetFanControl(fan);
    record.upperLimit = record.range->GetMaxValue();
    record.lowerLimit = record.range->GetMinValue();
  }
  record.error = BankMargin(fan);
  // A margin of 250 is no real margin but the sign of a card in trouble, and calls for full speed
  // just as a bad tachometer does.
  record.errorFlag = (record.speedStatus & kOutOfRange) || record.error >= kCardInTrouble;
  if (!record.errorFlag) highestSpeed = std::max(highestSpeed, speed);
}

// How many degrees the card of the fan's row that is closest to its target still is below it.
float CZORFanController::BankMargin(uint32_t fan) const {
  struct Reading {
    uint16_t live = 0;
    uint16_t limit = 0;
  };
  const int frame = router->GetLocalFrame();
  const int first = FanRow(fan) * kCardsPerRow;
  int margin = kCardInTrouble;
  Reading deciding;
  bool any_card = false;

  for (int position = first; position < first + kCardsPerRow; ++position) {
    Reading card{.limit = router->GetTemperatureMax(frame, position)};
    uint32_t read_at = 0;
    router->GetTemperature(frame, position, &card.live, &read_at);
    if (IsTraced(fan)) printf("%d, %d, ", card.limit, card.live);
    // A live value of 0 is no reading. Once a card in trouble has decided the margin, no later
    // card may replace it, but the loop goes on so that the trace still lists them all.
    if (card.live == 0 || deciding.live == kCardInTrouble) continue;
    any_card = true;
    // With a tolerance of 5, a card at 60 with limit 70 has 5 degrees left and one at 72 with
    // limit 75 has -2, so the second decides.
    const int headroom = card.limit - tolerance - card.live;
    if (card.live == kCardInTrouble || headroom < margin) {
      margin = card.live == kCardInTrouble ? kCardInTrouble : headroom;
      deciding = card;
    }
  }
  if (IsTraced(fan)) printf("T, %d, %d, ", deciding.live, deciding.limit);
  return any_card ? static_cast<float>(margin) : kMarginWithoutCards;
}

void CZORFanController::SuperviseAbsent(uint32_t fan, uint64_t now, Findings& findings) {
  Fan& record = fans[fan];
  // An absence shorter than the delay leaves `presentSince` set, so a fan that returns in time
  // causes no trap in either direction.
  if (!Outlasts(record.absentDeadline, now, kFaultDelayMs)) return;
  findings.fan_missing = true;
  // Clearing the time limits the trap to one for each loss. A fan that was never found raises the
  // alarm without a trap.
  if (std::exchange(record.presentSince, 0) != 0) ReportPresence(fan + 1, false);
}

void CZORFanController::SupervisePresent(uint32_t fan, uint64_t now, Findings& findings) {
  Fan& record = fans[fan];
  const int number = fan + 1;
  record.absentDeadline = 0;

  if (record.presentSince == 0) {
    // A fan that has just been found may still be spinning up: it counts as good for now.
    record.presentSince = record.speedOkSince = now;
    // Presetting the deadlines gives a bad reading 10 seconds instead of 5. The first good reading
    // ends this grace, and later faults get the usual delay.
    record.speedDeadline = record.tempDeadline = now + kSpinUpGraceMs;
    // Speed has its good report sent below, but temperature starts as not yet reported, so its
    // first good reading sends the trap.
    record.tempOkSince = record.fixedStepTimer = 0;
    ReportPresence(number, true);
    ReportSpeed(number, true);
  } else {
    const Verdict speed =
        Judge(!(record.speedStatus & kOutOfRange), record.speedOkSince, record.speedDeadline, now);
    if (speed.trap_due) ReportSpeed(number, !speed.faulty);
  }

  const Verdict heat = Judge(!(record.temperatureStatus & kOutOfRange), record.tempOkSince,
                             record.tempDeadline, now);
  if (heat.faulty) findings.frame_too_hot = true;
  if (heat.trap_due) ReportTemperature(number, !heat.faulty, GetFanTemperature(fan));
}

// A fixed speed that proves too low rises, and stays up until the setting is applied again.
void CZORFanController::HoldFixedSpeed(uint32_t fan, uint64_t now) {
  Fan& record = fans[fan];
  // The flag is still the fan's own here: Measure has just set it, and ApplyGroupErrors runs only
  // after Monitor.
  if (record.error >= 0 && !record.errorFlag) {
    record.fixedStepTimer = 0;
  } else if (Outlasts(record.fixedStepTimer, now, kFixedStepUpMs)) {
    // A fan at code 3 that stays too hot goes to 4 after a minute and to 5 after another, up to
    // full speed. Cooling down stops the timer but does not lower the code.
    if (record.fixedSpeed < kFullSpeedCode) ++record.fixedSpeed;
    record.fixedStepTimer = now + kFixedStepUpMs;
  }
  // Written on every pass, so that a newly found fan gets the setting too, converted to its own
  // scale.
  SetFanSpeed(fan, record.range->CodeToValue(record.fixedSpeed));
}

// Moves one interface on per pass, from standard to TQ2 to advanced and round again. Any other
// mode is left as it is.
void CZORFanController::ProbeNextInterface(uint32_t fan) {
  switch (ReadRegister(FPGA_FAN_MODE, fan) & kInterfaceModeMask) {
    case kStandardInterface:
      return WriteRegister(FPGA_FAN_MODE, fan, kTq2Interface);
    case kTq2Interface:
      return WriteRegister(FPGA_FAN_MODE, fan, kAdvancedInterface);
    case kAdvancedInterface:
      return WriteRegister(FPGA_FAN_MODE, fan, kStandardInterface);
  }
}

void CZORFanController::ApplyGroupErrors() {
  // A single fan without active control puts every row in error, whereas a failed fan affects only
  // its own row.
  const bool controllable = AllFansSupportActiveControl();
  for (uint32_t first = 0; first < kFanCount; first += kFansPerRow) {
    const std::span row = std::span(fans).subspan(first, kFansPerRow);
    if (controllable && std::ranges::none_of(row, &Fan::errorFlag)) continue;
    for (Fan& fan : row) fan.errorFlag = true;
  }
}

void CZORFanController::CheckCardTemperatures() {
  const int frame = router->GetLocalFrame();
  bool too_hot = false;
  for (int position = 0; position < kCooledCards; ++position) {
    const uint16_t limit = router->GetTemperatureMax(frame, position);
    const uint16_t live = router->GetTemperature(frame, position);
    // A limit of 0 means there is nothing to compare with, and 250 marks trouble, not heat, so
    // neither counts towards this alarm.
    if (limit != 0 && live >= limit && live < kCardInTrouble) too_hot = true;
  }
  alarm_set_active(kAlarmCardOverTemp, too_hot);
}

}  // namespace zor
