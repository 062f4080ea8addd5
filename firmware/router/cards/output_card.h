// An output card: 18 outputs, or on a double-density card a second block of 18
// whose numbers lie one frame's worth higher.
#pragma once

#include <array>
#include <cstdint>

#include "router/cards/io_card.h"

namespace zor {

class CDornZOROutput final : public IoCard {
 public:
  static constexpr int kMaxCardOutputs = 2 * kSignalsPerCard;

  // A slot for which no outputs are configured is never asked.
  uint16_t Poll() override;
  void Init(uint8_t frame_address, uint8_t frame_number, uint8_t card_address, uint8_t slot,
            CardOwner* owner) override;
  bool Refresh() override;
  bool WriteSettings() override;
  void Reset() override;

  // The outputs that the active configuration gives this slot.
  int GetOutputCount() const;
  uint16_t GetFirstOutput() const { return first_output_; }
  uint16_t GetSecondOutput() const { return first_output_ + kSignalsPerFrame; }
  bool CarriesOutput(uint16_t output) const { return GetLocalOutput(output) >= 0; }
  // The index of `output` on this card, or -1; and the reverse.
  int GetLocalOutput(uint16_t output) const;
  uint16_t OutputAt(int local) const;

  // The last readings, by index on the card.
  uint16_t GetOutputStandard(int local) const;
  bool IsOutputBypassed(int local) const;  // Also true until the first reading.
  uint16_t GetFirstPathStandard(int local) const { return PathStandard(local, 0); }
  uint16_t GetSecondPathStandard(int local) const { return PathStandard(local, 1); }

  // Switches the second block on or off.
  bool HWSetupDDOutputConfiguration(bool double_density);
  // Switches it on if the configuration gives the card one, whether or not the card has been found:
  // a blank card shows its second block only once told so.
  bool SwitchSecondBlockOn() { return HasSecondBlock() && HWSetupDDOutputConfiguration(true); }

 private:
  struct Readings {
    std::array<bool, kMaxCardOutputs> not_bypassed;
    std::array<uint16_t, kMaxCardOutputs> standards;
    std::array<uint16_t, 2 * kMaxCardOutputs> path_standards;
  };

  bool ReadFirstBlock() override { return ReadStatus(); }
  bool ReadSecondBlock() override { return ReadPathStandards(); }
  void CopySnapshot() override { snapshot_ = readings_; }

  bool HasSecondBlock() const { return GetOutputCount() > kSignalsPerCard; }
  bool IsDoubleDensityCard() const { return GetCapability().outputs > kSignalsPerCard; }
  uint16_t TemperatureIndex() const;
  uint16_t PathStandard(int local, int path) const;
  bool ReadStatus();
  bool ReadPathStandards();
  void SetupOutputs();
  bool WriteOutputBlocks(uint16_t start, uint16_t (*value)(const CFrameConfig&, uint16_t));
  bool WriteInputSettings();

  uint16_t first_output_ = 0;
  Readings readings_{};
  Readings snapshot_{};
};

}  // namespace zor
