#include "router/cards/input_card.h"

#include "kernel/time.h"
#include "router/cards/card_registers.h"
#include "router/cards/signal_settings.h"
#include "router/cards/signal_standard.h"
#include "router/config/frame_config.h"
#include "router/fault_hooks.h"

namespace zor {
namespace {

// Flags travel nine to a register, the first input in the highest bit.
constexpr int kFlagsPerRegister = 9;
constexpr int kFlagRegisters = kSignalsPerCard / kFlagsPerRegister;
constexpr uint16_t FlagBit(int local) {
  return 1 << (kFlagsPerRegister - 1 - local % kFlagsPerRegister);
}

// Indexes of REG_TYPE_STATUS.
constexpr uint16_t kFlagsAt = 2;
constexpr uint16_t kTemperatureAt = 20;

// The register after those of the inputs in REG_TYPE_INPUT_STATUS, and its values.
constexpr uint16_t kSparePathAt = kSignalsPerCard;
constexpr uint16_t kSparePathMonitors = 0;
constexpr uint16_t kSparePathProtects = 1;

constexpr auto kSettleTime = 5s;
constexpr auto kFaultDelay = 1s;
constexpr auto kFaultLength = 10s;

}  // namespace

void CDornZORInput::Init(uint8_t frame_address, uint8_t frame_number, uint8_t card_address,
                         uint8_t slot, CardOwner* owner) {
  CDornObject::Init(frame_address, frame_number, card_address, slot, owner);
  first_input_ = FirstSignal();
  Reset();
}

void CDornZORInput::Reset() {
  ClearRetries();
  ResetTemperature();
  SetTemperatureMax(0);
  readings_ = {};
  monitored_by_.reset();
  change_settles_ = {};
  fault_starts_.Clear();
  fault_ends_.Clear();
  Publish();
  router_faults.input_card_fault(card_index(), false);
}

int CDornZORInput::GetLocalInput(uint16_t input) const {
  return input >= first_input_ && input <= GetLastInput() ? input - first_input_ : -1;
}

uint16_t CDornZORInput::GetInputStandard(int local) const {
  return local >= 0 && local < kSignalsPerCard ? snapshot_.standards[local] : kStandardNoLock;
}

bool CDornZORInput::ReadStatus() {
  std::array<uint16_t, kFlagRegisters> flags;
  if (!ReadRegisters(REG_TYPE_STATUS, kFlagsAt, flags)) return false;
  for (int i = 0; i < kSignalsPerCard; ++i) {
    readings_.flags[i] = flags[i / kFlagsPerRegister] & FlagBit(i);
  }
  const auto temperature = ReadRegister(REG_TYPE_STATUS, kTemperatureAt);
  if (temperature) NoteTemperature(*temperature);
  return temperature.has_value();
}

bool CDornZORInput::ReadStandards() {
  std::array<uint16_t, kSignalsPerCard> status;
  if (!ReadRegisters(REG_TYPE_INPUT_STATUS, 0, status)) return false;

  const uint64_t now = tb_msec64();
  bool change_settled = false;
  for (int i = 0; i < kSignalsPerCard; ++i) {
    const uint16_t standard = DecodeStandard(status[i]);
    if (standard == kStandardNoLock) {
      change_settles_[i].Clear();
    } else if (standard != readings_.standards[i]) {
      change_settles_[i].Start(now, kSettleTime);
    } else if (change_settles_[i].Passed(now)) {
      change_settled = true;
    }
    readings_.standards[i] = standard;
  }
  StepChangeFault(now, change_settled);
  return true;
}

// The short delay lets inputs that changed together share one fault.
void CDornZORInput::StepChangeFault(uint64_t now, bool change_settled) {
  if (change_settled && !fault_starts_.running()) fault_starts_.Start(now, kFaultDelay);
  if (fault_starts_.Passed(now)) {
    fault_starts_.Clear();
    if (change_settled) {
      router_faults.input_card_fault(card_index(), true);
      fault_ends_.Start(now, kFaultLength);
      change_settles_ = {};
    }
  }
  if (fault_ends_.Passed(now)) {
    router_faults.input_card_fault(card_index(), false);
    fault_ends_.Clear();
  }
}

bool CDornZORInput::Refresh() {
  if (owner_ != nullptr) {
    owner_->RetakeOutputsFromSources(first_input_, first_input_ + kSignalsPerCard);
    WriteMonitorConfig();
  }
  return ReadTemperatureLimit(kTemperatureAt);
}

bool CDornZORInput::WriteSettings() {
  WriteEqualisation();
  WriteTimingPlanes();
  WriteInputConfig();
  const bool four_way = config().GetMonitorCardType() == CFrameConfig::kMonitorCardFourWay;
  return WriteRegister(REG_TYPE_INPUT_STATUS, kSparePathAt,
                       four_way ? kSparePathProtects : kSparePathMonitors);
}

bool CDornZORInput::WriteEqualisation() {
  std::array<uint16_t, kFlagRegisters> flags{};
  for (int i = 0; i < kSignalsPerCard; ++i) {
    if (config().inputEqualisationOff[first_input_ + i]) flags[i / kFlagsPerRegister] |= FlagBit(i);
  }
  return WriteRegister(REG_TYPE_EQUALISATION, 0, flags[0]) &&
         WriteRegister(REG_TYPE_EQUALISATION, 1, flags[1]);
}

bool CDornZORInput::WriteInputConfig() {
  std::array<uint16_t, kSignalsPerCard> values;
  uint16_t input = first_input_;
  for (uint16_t& value : values) value = InputSettingsValue(config(), input++);
  return WriteRegisters(REG_TYPE_INPUT_CONFIG, 0, values);
}

void CDornZORInput::ClaimForMonitor(uint16_t dest, RegisterBatch* batch, bool write) {
  if (write) WriteSparePath(kSparePathMonitors, batch);
  monitored_by_ = dest;
}

bool CDornZORInput::ReleaseFromMonitor(uint16_t dest, RegisterBatch* batch) {
  if (monitored_by_ != dest) return false;
  WriteSparePath(kSparePathProtects, batch);
  monitored_by_.reset();
  return true;
}

void CDornZORInput::WriteSparePath(uint16_t use, RegisterBatch* batch) {
  if (IsPresent() && IsRedOrMon() &&
      config().GetMonitorCardType() == CFrameConfig::kMonitorCardFourWay) {
    WriteRegisterIfMaster(REG_TYPE_INPUT_STATUS, kSparePathAt, use, batch);
  }
}

}  // namespace zor
