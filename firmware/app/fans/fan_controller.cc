/*
 * Runs one control pass over the fans, leaving what depends on the frame to virtual methods. Init
 * must come first, as it fetches the algorithm and the fan count that the pass uses. Each pass in
 * control measures and supervises in either mode, but only active mode goes on to the algorithm.
 */
#include "app/fans/fan_controller.h"

#include "base/assert.h"
#include "board/run_state.h"
#include "kernel/console.h"
#include "kernel/time.h"

namespace zor {
namespace {

constexpr uint32_t kMillisecondsPerSecond = 1000;

void PrintTraceStamp() {
  constexpr uint32_t kMicrosecondsPerSecond = 1'000'000;
  const uint64_t now = tb_usec64();
  printf("\n%u.%06u,", static_cast<unsigned>(now / kMicrosecondsPerSecond),
         static_cast<unsigned>(now % kMicrosecondsPerSecond));
}

}  // namespace

void CFanController::Init() {
  algorithm = GetAlgorithm();
  fanCount = GetFanCount();
  ZOR_ASSERT_AS(algorithm != nullptr, "control_algorithm");
  algorithm->Init(GetStepInterval());
  traceFan = 0;
  initialised = true;
}

int CFanController::ControlStep() {
  if (!initialised) return 0;
  if (!IsInControl()) {
    StandBy();
    return 0;
  }

  const uint32_t now = tb_msec();
  // Unsigned subtraction keeps the interval right when the millisecond counter wraps.
  const uint32_t elapsed = lastStepMs == 0 ? GetStepInterval() : now - lastStepMs;
  lastStepMs = now;
  if (traceFan != 0) PrintTraceStamp();

  Monitor();
  // This must follow Monitor, which recomputes the error flags, and precede ControlFan, which acts
  // on them.
  ApplyGroupErrors();
  CheckCardTemperatures();
  if (!IsActiveMode()) return 0;
  // Whole seconds: a step that comes a millisecond early integrates nothing.
  for (uint32_t fan = 0; fan < fanCount; ++fan) ControlFan(fan, elapsed / kMillisecondsPerSecond);
  return 0;
}

// The first step in control starts from full speed, and must not integrate the time in standby.
void CFanController::StandBy() {
  lastStepMs = 0;
  if (!IsActiveMode()) return;
  for (uint32_t fan = 0; fan < fanCount; ++fan) ResetFanControl(fan);
}

void CFanController::ControlFan(uint32_t fan, uint32_t seconds) {
  FanControlRecord* record = GetFanRecord(fan);
  if (record == nullptr) return;
  // The reset is repeated at every step while the flag stands, which holds the fan at full speed.
  if (record->errorFlag) ResetFanControl(fan);
  const bool traced = IsTraced(fan);
  const std::optional<float> value =
      traced ? algorithm->StepTraced(*record, seconds) : algorithm->Step(*record, seconds);
  if (traced && record->errorFlag) printf("Err");
  if (value) SetFanSpeed(fan, *value);
}

void CFanController::SetTraceFan(uint32_t number) {
  // 0 passes this test too, and turns the trace off.
  if (number <= fanCount) traceFan = number;
}

void CFanController::SetAllDefaultSpeeds() {
  for (uint32_t fan = 0; fan < fanCount; ++fan) SetFanDefaultSpeed(fan);
}

void CFanController::SetAllFanSpeeds(uint32_t value) {
  for (uint32_t fan = 0; fan < fanCount; ++fan) SetFanSpeed(fan, static_cast<float>(value));
}

}  // namespace zor
