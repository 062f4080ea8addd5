// The fans' registers and settings.
#include "app/fans/zor_fan_controller.h"

#include <algorithm>

#include "base/assert.h"
#include "base/numbers.h"
#include "kernel/console.h"
#include "kernel/time.h"
#include "kernel/trace.h"
#include "router/model/zor_router.h"
#include "router/router_hooks.h"
#include "storage/nv_store.h"

namespace zor {
namespace {

constexpr uint8_t kDefaultTolerance = 20;
constexpr uint64_t kStartUpGraceMs = 25'000;

// The second row is wired from its far end.
constexpr std::array<uint8_t, kFanCount> kRegisterIndex = {0, 1, 2, 3, 4, 9, 8, 7, 6, 5};

CZORFanController fan_controller;

// Leaves `value` alone when there is no record.
bool LoadSetting(NvId id, uint8_t& value) { return nvRead({&value, 1}, id) == 1; }

bool SaveSetting(NvId id, uint8_t value) {
  if (nvWrite({&value, 1}, id) == 0) return true;
  puts("Error in saving the fan soft/hardware control");
  return false;
}

bool IsKnown(FanMode mode) { return mode == FanMode::kFixed || mode == FanMode::kActive; }

}  // namespace

CZORFanController& GetFanController() { return fan_controller; }

void ConnectFansToRouter() {
  fan_controller_init_hook.Set([](CZORRouter& router) {
    fan_controller.Init(&router);
    return fan_controller.GetTolerance();
  });
}

void CZORFanController::Init(CZORRouter* r) {
  ZOR_ASSERT_AS(r != nullptr, "r != 0");
  router = r;
  LoadPresets();
  tolerance = kDefaultTolerance;
  if (!LoadSetting(kNvFanTolerance, tolerance)) {
    printf("Error when reading preset tolerance using default value %d\n", kDefaultTolerance);
  }
  pendingMode = mode;
  pendingFixedSpeed = fixedSpeed;
  pendingTolerance = tolerance;

  Fan blank;
  blank.absentDeadline = blank.speedDeadline = blank.tempDeadline = tb_msec64() + kStartUpGraceMs;
  blank.fixedSpeed = fixedSpeed;
  fans.fill(blank);
  highestSpeed = 0;
  probing_begun = false;
  for (uint32_t fan = 0; fan < kFanCount; ++fan) {
    WriteRegister(FPGA_FAN_MODE, fan, kAdvancedInterface);
  }
  CFanController::Init();
}

void CZORFanController::LoadPresets() {
  uint8_t stored_mode = ToUnderlying(FanMode::kFixed);
  const bool mode_read = LoadSetting(kNvFanMode, stored_mode);
  if (!mode_read) puts("Error: Fan mode not readable, set to fixed speed mode");
  fixedSpeed = kFullSpeedCode;
  if (!LoadSetting(kNvFanFixedSpeed, fixedSpeed)) {
    puts("Error when reading preset fan speed, reverting to hw control");
  }

  if (IsKnown(FanMode{stored_mode})) {
    SetMode(FanMode{stored_mode}, /*save=*/!mode_read);
  } else {
    puts("Error: Fan mode not understood, set to fixed speed mode");
    SetMode(FanMode::kFixed, /*save=*/true);
  }
  if (IsActiveMode()) {
    SetAllDefaultSpeeds();
  } else {
    SetAllFixedSpeeds(fixedSpeed);
  }
}

bool CZORFanController::SetMode(FanMode new_mode, bool save) {
  constexpr uint32_t kSoftwareControl = 1;
  mode = new_mode;
  if (IsKnown(mode)) FpgaWrite(FPGA_FAN_CONTROL, kSoftwareControl);
  if (!save) return true;
  if (!SaveSetting(kNvFanMode, ToUnderlying(mode))) return false;
  if (mode != FanMode::kFixed) return true;
  if (!SaveSetting(kNvFanFixedSpeed, fixedSpeed)) return false;
  SetAllFixedSpeeds(fixedSpeed);
  return true;
}

int CZORFanController::SetPendingFixedSpeed(uint8_t speed) {
  pendingMode = FanMode::kFixed;
  pendingFixedSpeed = speed - 1;
  return 0;
}

int CZORFanController::SetPendingActiveMode() {
  pendingMode = FanMode::kActive;
  return 0;
}

int CZORFanController::SetPendingTolerance(uint8_t degrees) {
  pendingTolerance = degrees;
  return 0;
}

int CZORFanController::ApplyPending() {
  if (!IsInitialised()) return 0;  // What has not been edited would be stored as 0.
  if (pendingMode == FanMode::kFixed) {
    fixedSpeed = pendingFixedSpeed;
    for (Fan& fan : fans) fan.fixedSpeed = fixedSpeed;
  }
  bool stored = SetMode(pendingMode, /*save=*/true);
  tolerance = pendingTolerance;
  stored &= SaveSetting(kNvFanTolerance, tolerance);
  router->SetFanTolerance(tolerance);
  return stored ? 0 : -1;  // The menu must not report a setting as kept that is not.
}

uint32_t CZORFanController::ReadRegister(FpgaRegister table, uint32_t fan) {
  return FpgaRead(table, kRegisterIndex[fan]);
}

void CZORFanController::WriteRegister(FpgaRegister table, uint32_t fan, uint32_t value) {
  FpgaWrite(table, kRegisterIndex[fan], value);
}

float CZORFanController::GetFanSpeed(uint32_t fan) const {
  const CFanType* type = fan < kFanCount ? fans[fan].type : nullptr;
  return type != nullptr ? type->ToSpeed(ReadRegister(FPGA_FAN_TACH, fan)) : kUnknownFanSpeed;
}

float CZORFanController::GetFanAuxSpeed(uint32_t fan) const {
  const CFanType* type = fan < kFanCount ? fans[fan].type : nullptr;
  if (type == nullptr || !type->HasAuxTach()) return kUnknownFanSpeed;
  return type->ToSpeed(ReadRegister(FPGA_FAN_AUX_TACH, fan));
}

// The sensor gives 1853 mV at 0 degrees and 11.8 mV less for each degree more.
int CZORFanController::GetFanTemperature(uint32_t fan) const {
  constexpr int kFullScale = 0x3ff;
  constexpr int kFullScaleMillivolts = 3300;
  constexpr int kMillivoltsAtZero = 1853;
  constexpr int kMillivoltsPerTenDegrees = 118;
  if (fan >= kFanCount) return kNoFanTemperature;
  const uint32_t word = ReadRegister(FPGA_FAN_TEMPERATURE, fan);
  if (word & kFanReadingAbsent) return kNoFanTemperature;
  const int millivolts = static_cast<int>(word & kFullScale) * kFullScaleMillivolts / kFullScale;
  return 10 * (kMillivoltsAtZero - millivolts) / kMillivoltsPerTenDegrees;
}

void CZORFanController::SetFanSpeed(uint32_t fan, float value) {
  if (fan >= kFanCount) return;
  const auto word =
      static_cast<uint32_t>(std::min(std::max(value, fans[fan].lowerLimit), fans[fan].upperLimit));
  WriteRegister(FPGA_FAN_SPEED, fan, word);
  tracePrintf(kTraceFanSpeed, "FAN%d: Speed = 0x%x\n", static_cast<int>(fan + 1), word);
}

void CZORFanController::SetFanDefaultSpeed(uint32_t fan) {
  if (fan >= kFanCount) return;
  const FanSpeedRange* range = fans[fan].range;
  SetFanSpeed(fan, (range != nullptr ? *range : codeRange).GetFullSpeedValue());
}

void CZORFanController::SetAllFixedSpeeds(int code) {
  for (uint32_t fan = 0; fan < kFanCount; ++fan) {
    if (const FanSpeedRange* range = fans[fan].range) SetFanSpeed(fan, range->CodeToValue(code));
  }
}

FanControlRecord* CZORFanController::GetFanRecord(uint32_t fan) {
  return fan < kFanCount ? &fans[fan] : nullptr;
}

void CZORFanController::ResetFanControl(uint32_t fan) {
  if (fan >= kFanCount) return;
  Fan& record = fans[fan];
  if (record.range != nullptr) {
    record.integral =
        record.range->GetFullSpeedValue() / controlAlgorithm.GetIntegralGain(record.gainIndex);
  }
  record.error = 0;
}

bool CZORFanController::AnyFanInError() const { return std::ranges::any_of(fans, &Fan::errorFlag); }

bool CZORFanController::AllFansSupportActiveControl() const {
  return std::ranges::all_of(fans, [](const Fan& fan) {
    const CFanType* type = fan.type;
    return type == nullptr || !fan.present || type->SupportsActiveControl();
  });
}

int CZORFanController::FanRow(uint32_t fan) {
  return fan < kFanCount ? static_cast<int>(fan / kFansPerRow) : -1;
}

bool CZORFanController::GetCardBank(uint32_t fan, uint32_t* starting_pos, uint32_t* num_elements) {
  constexpr uint8_t kBanks[kFanCount][2] = {{0, 6},  {6, 7},  {13, 7}, {20, 6}, {26, 6},
                                            {58, 6}, {52, 6}, {45, 7}, {38, 7}, {32, 6}};
  ZOR_ASSERT(starting_pos && num_elements);
  if (fan >= kFanCount) return false;
  *starting_pos = kBanks[fan][0];
  *num_elements = kBanks[fan][1];
  return true;
}

}  // namespace zor
