// An input card: 18 inputs, whose standards it reports, and on some cards a spare
// path that serves either redundancy or monitoring.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "router/cards/deadline.h"
#include "router/cards/io_card.h"

namespace zor {

class CDornZORInput final : public IoCard {
 public:
  uint16_t Poll() override { return PollBlocks("ip"); }
  void Init(uint8_t frame_address, uint8_t frame_number, uint8_t card_address, uint8_t slot,
            CardOwner* owner) override;
  bool Refresh() override;
  bool WriteSettings() override;
  void Reset() override;

  uint16_t GetFirstInput() const { return first_input_; }
  uint16_t GetLastInput() const { return first_input_ + kSignalsPerCard - 1; }
  bool CarriesInput(uint16_t input) const { return GetLocalInput(input) >= 0; }
  // The index of `input` on this card, or -1.
  int GetLocalInput(uint16_t input) const;
  // The standard last read at an index on the card; 0 beyond the card.
  uint16_t GetInputStandard(int local) const;

  bool IsRedOrMon() const { return GetCapability().redundancy & CardCapability::kRedOrMon; }
  // Lends the spare path to a monitor destination; without `write`, only in this record, for a
  // route that is not to reach the cards.
  void ClaimForMonitor(uint16_t dest, RegisterBatch* batch = nullptr, bool write = true);
  // Takes it back. False unless it was lent to `dest`.
  bool ReleaseFromMonitor(uint16_t dest, RegisterBatch* batch = nullptr);

 private:
  struct Readings {
    std::array<bool, kSignalsPerCard> flags;
    std::array<uint16_t, kSignalsPerCard> standards;
  };

  bool ReadFirstBlock() override { return ReadStatus(); }
  bool ReadSecondBlock() override { return ReadStandards(); }
  void CopySnapshot() override { snapshot_ = readings_; }

  bool ReadStatus();
  bool ReadStandards();
  void StepChangeFault(uint64_t now, bool change_settled);
  bool WriteEqualisation();
  bool WriteInputConfig();
  void WriteSparePath(uint16_t use, RegisterBatch* batch);

  uint16_t first_input_ = 0;
  Readings readings_{};
  Readings snapshot_{};
  std::optional<uint16_t> monitored_by_;
  std::array<Deadline, kSignalsPerCard> change_settles_;
  Deadline fault_starts_;
  Deadline fault_ends_;
};

}  // namespace zor
