/*
 * Reads the signal standards and temperature of one output card and writes the configuration to
 * it. ReadStatus and ReadPathStandards fill readings_, CopySnapshot copies that to snapshot_, and
 * the getters answer from snapshot_ alone. SetupOutputs retakes the card's outputs on a refresh,
 * while WriteSettings sends their settings. Signals are held by an index on the card, 0 to 35,
 * which GetLocalOutput and OutputAt convert from and to router output numbers. Both rest on
 * first_output_, so Init has to come first.
 */
#include "router/cards/output_card.h"

#include <algorithm>

#include "base/assert.h"
#include "router/cards/card_registers.h"
#include "router/cards/signal_settings.h"
#include "router/cards/signal_standard.h"
#include "router/config/frame_config.h"

namespace zor {
namespace {

// REG_TYPE_STATUS holds a register for each output, and further on the temperature.
constexpr uint16_t kTemperatureAt = 20;
constexpr uint16_t kDoubleDensityTemperatureAt = 37;
constexpr uint16_t kOtherSignal = 0x40;  // Not serial video; shown as kOtherStandard.
constexpr uint16_t kOtherStandard = 2;

// REG_TYPE_OUTPUT_CONFIG and REG_TYPE_PATH_STATUS hold two rows of registers for each block.
constexpr int kBlockRegisters = 2 * kSignalsPerCard;
constexpr uint16_t kSettingsAt = 0;
constexpr uint16_t kFixedSettingsAt = kSignalsPerCard;

// Two packets of input settings share one register type, so WriteInputSettings moves on to the
// next type after every second packet.
constexpr int kSourcesPerType = 2 * kTableRegistersPerPacket;

constexpr uint16_t kSecondBlockOn = 0;
constexpr uint16_t kSecondBlockOff = 1;

}  // namespace

void CDornZOROutput::Init(uint8_t frame_address, uint8_t frame_number, uint8_t card_address,
                          uint8_t slot, CardOwner* owner) {
  CDornObject::Init(frame_address, frame_number, card_address, slot, owner);
  first_output_ = FirstSignal();
  SetTemperatureMax(0);
  Reset();
}

void CDornZOROutput::Reset() {
  ClearRetries();
  ResetTemperature();
  readings_ = {};
  Publish();
}

// Not kept from Init: a standby controller changes configuration without another one,
// and must still agree with its peer on which outputs there are.
int CDornZOROutput::GetOutputCount() const {
  return owner_ != nullptr ? config().outputCards[frame_number_][card_index()].outputs : 0;
}

int CDornZOROutput::GetLocalOutput(uint16_t output) const {
  // With first_output_ at 18, output 20 gives 2, and output 18 + kSignalsPerFrame + 2 gives 20.
  // The second range counts only while the configuration gives the card more than 18 outputs.
  const int local = output - first_output_;
  if (local >= 0 && local < kSignalsPerCard) return local;
  const int second = output - GetSecondOutput();
  if (second >= 0 && second < kSignalsPerCard && HasSecondBlock()) return kSignalsPerCard + second;
  return -1;
}

uint16_t CDornZOROutput::OutputAt(int local) const {
  return (local < kSignalsPerCard ? first_output_ : GetSecondOutput()) + local % kSignalsPerCard;
}

uint16_t CDornZOROutput::GetOutputStandard(int local) const {
  // The configured count may exceed the array, so the smaller of the two bounds the index.
  const bool configured = local >= 0 && local < std::min(GetOutputCount(), kMaxCardOutputs);
  return configured ? snapshot_.standards[local] : kStandardNoLock;
}

bool CDornZOROutput::IsOutputBypassed(int local) const {
  return local >= 0 && local < kMaxCardOutputs && !snapshot_.not_bypassed[local];
}

uint16_t CDornZOROutput::PathStandard(int local, int path) const {
  if (local < 0 || local >= kMaxCardOutputs) return kStandardNoLock;
  // Each block has 18 registers for path 0, then 18 for path 1. Local output 20 on path 1 lies in
  // block 1, at 36 + 18 + 2 = 56.
  const int block = local / kSignalsPerCard;
  return snapshot_
      .path_standards[block * kBlockRegisters + path * kSignalsPerCard + local % kSignalsPerCard];
}

uint16_t CDornZOROutput::Poll() {
  // This holds only while the card is being identified; one already found is still polled if its
  // count drops to zero.
  if (phase() == Phase::kIdentify && GetOutputCount() == 0) return UpdateStatus(false);
  return PollBlocks("op");
}

uint16_t CDornZOROutput::TemperatureIndex() const {
  return IsDoubleDensityCard() ? kDoubleDensityTemperatureAt : kTemperatureAt;
}

bool CDornZOROutput::ReadStatus() {
  std::array<uint16_t, kDoubleDensityTemperatureAt + 1> block;
  // The read ends at the temperature, so status.back() below is the temperature on either kind of
  // card, after 21 registers or 38.
  const std::span status = std::span(block).first(TemperatureIndex() + 1);
  if (!ReadRegisters(REG_TYPE_STATUS, 0, status)) return false;

  // The card's own size is a bound too: on a single-density card register 20 is the temperature,
  // not an output.
  const int fitted = IsDoubleDensityCard() ? kMaxCardOutputs : kSignalsPerCard;
  for (int i = std::min(GetOutputCount(), fitted); i-- > 0;) {
    readings_.not_bypassed[i] = !(status[i] & kSignalBypassed);
    // A bypassed output keeps its previous standard, so callers have to ask IsOutputBypassed
    // before they use GetOutputStandard.
    if (!readings_.not_bypassed[i]) continue;
    readings_.standards[i] = status[i] & kOtherSignal ? kOtherStandard : DecodeStandard(status[i]);
  }
  NoteTemperature(status.back());
  return true;
}

bool CDornZOROutput::ReadPathStandards() {
  // Registers that are not read stay 0, which DecodeStandard turns into kStandardNoLock, so an
  // absent second block shows no lock.
  decltype(Readings::path_standards) status{};
  const size_t count = HasSecondBlock() ? status.size() : kBlockRegisters;
  if (!ReadRegisters(REG_TYPE_PATH_STATUS, 0, std::span(status).first(count))) return false;
  std::ranges::transform(status, readings_.path_standards.begin(), DecodeStandard);
  return true;
}

bool CDornZOROutput::Refresh() {
  if (owner_ != nullptr) {
    SetupOutputs();
    WriteMonitorConfig();
  }
  return ReadTemperatureLimit(TemperatureIndex());
}

void CDornZOROutput::SetupOutputs() {
  const int count = GetOutputCount();
  if (count == 0 || count > kMaxCardOutputs) return;

  // The second block is on before its outputs are retaken, and an unused one is switched off only
  // after the loop.
  if (HasSecondBlock()) HWSetupDDOutputConfiguration(true);
  // One round for each block: 20 outputs give the local ranges 0 to 17 and 18 to 19. They are
  // retaken separately because their router numbers lie a frame apart.
  for (int local = 0; local < count; local += kSignalsPerCard) {
    const int last = std::min(count, local + kSignalsPerCard) - 1;
    owner_->RetakeOutputs(OutputAt(local), OutputAt(last));
    owner_->SetOutputCapabilities(OutputAt(local), GetCapability().formats);
  }
  if (!HasSecondBlock() && IsDoubleDensityCard()) HWSetupDDOutputConfiguration(false);
}

bool CDornZOROutput::HWSetupDDOutputConfiguration(bool double_density) {
  const CardOwner* pRouter = owner_;
  ZOR_ASSERT(pRouter);
  return WriteRegister(REG_TYPE_DOUBLE_DENSITY, GetSecondOutput() / kSignalsPerCard,
                       double_density ? kSecondBlockOn : kSecondBlockOff);
}

bool CDornZOROutput::WriteSettings() {
  WriteTimingPlanes();
  WriteOutputBlocks(kSettingsAt, OutputSettingsValue);
  WriteOutputBlocks(kFixedSettingsAt, FixedSettingsValue);
  return WriteInputSettings();
}

bool CDornZOROutput::WriteOutputBlocks(uint16_t start,
                                       uint16_t (*value)(const CFrameConfig&, uint16_t)) {
  const auto write_block = [&](uint16_t output, uint16_t index) {
    std::array<uint16_t, kSignalsPerCard> values;
    for (uint16_t& next : values) next = value(config(), output++);
    return WriteRegisters(REG_TYPE_OUTPUT_CONFIG, index, values);
  };
  // The settings rows start at 0 and 36, the fixed settings rows at 18 and 54. If the first block
  // fails, the second is not written.
  return write_block(first_output_, start) &&
         (!HasSecondBlock() || write_block(GetSecondOutput(), start + kBlockRegisters));
}

// An output takes on the settings of whichever input feeds it, so the card gets them all.
bool CDornZOROutput::WriteInputSettings() {
  std::array<uint16_t, kTableRegistersPerPacket> values;
  for (int first = 0; first < kMaxInputs; first += kTableRegistersPerPacket) {
    uint16_t input = first;
    for (uint16_t& value : values) value = InputSettingsValue(config(), input++);
    if (!WriteRegisters(REG_TYPE_SOURCE_CONFIG + first / kSourcesPerType, first % kSourcesPerType,
                        values)) {
      return false;
    }
  }
  return true;
}

}  // namespace zor
