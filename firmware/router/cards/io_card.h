// What input and output cards share: two status blocks that are read in turn, and
// a temperature sensor with an alarm.
#pragma once

#include <cstdint>

#include "router/cards/dorn_object.h"

namespace zor {

inline constexpr int kSignalsPerCard = 18;

class IoCard : public CDornObject {
 public:
  uint16_t UpdateStatus(bool ok) override;
  uint16_t GetTemperature() const override { return shown_temperature_; }
  uint16_t GetTemperatureMax() const override { return limit_; }
  // A card that is too hot or cannot be read, though it is fitted, reads 250.
  void GetTemperatureAndTime(uint16_t* temperature, uint32_t* time) const override;
  // Overrides the card's own limit; 0 gives it back.
  void SetTemperatureMax(uint16_t limit) override { configured_limit_ = limit; }

 protected:
  ~IoCard() = default;

  // The poll of both kinds. `kind` names the card in the trace.
  uint16_t PollBlocks(const char* kind);
  virtual bool ReadFirstBlock() = 0;
  virtual bool ReadSecondBlock() = 0;
  // Copies the readings to where other threads read them; the card-status lock is held.
  virtual void CopySnapshot() = 0;
  void Publish();

  // The first signal of the card, counted over the whole router.
  uint16_t FirstSignal() const;

  void ResetTemperature();
  // One reading too hot is taken for a glitch; the second in a row raises the alarm.
  void NoteTemperature(uint16_t reading);
  // Reads the temperature at `index` and the card's own limit after it.
  bool ReadTemperatureLimit(uint16_t index);

 private:
  uint16_t temperature_ = 0;
  uint16_t shown_temperature_ = 0;
  uint16_t limit_ = 0;  // The one in use, of the next two.
  uint16_t card_limit_ = 0;
  uint16_t configured_limit_ = 0;
  uint32_t read_at_ = 0;
  bool over_limit_ = false;
  bool alarm_ = false;
};

}  // namespace zor
