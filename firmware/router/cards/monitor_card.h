// A monitor card. The router's monitor routing switches its six channels; this
// object remembers what each is watching, so that it can be released again.
#pragma once

#include <array>
#include <cstdint>

#include "router/cards/dorn_object.h"

namespace zor {

enum class MonitorKind : uint8_t { kNone, kInput, kOutput };

// The input or output card that a channel watches.
struct MonitoredCard {
  MonitorKind kind;
  uint8_t index;
  uint8_t frame;

  bool operator==(const MonitoredCard&) const = default;
};

class CDornZORMonitor final : public CDornObject {
 public:
  static constexpr int kChannels = 6;

  enum class Result : uint8_t { kDone, kNothingToRelease, kNoSuchChannel, kWriteRefused };

  uint16_t Poll() override;
  void Init(uint8_t frame_address, uint8_t frame_number, uint8_t card_address, uint8_t slot,
            CardOwner* owner) override;
  bool Refresh() override;
  bool WriteSettings() override;
  void Reset() override;

  // Records what channel 0-5 watches. An absent card records nothing.
  Result SetChannel(int channel, MonitoredCard watched);
  bool FindChannel(MonitoredCard watched) const;
  // Releases every channel that watches the card, even when the write is refused.
  Result ClearChannel(MonitoredCard watched, RegisterBatch* batch = nullptr);
  // Releases one channel, whatever it watches.
  bool ReleaseChannel(int channel, RegisterBatch* batch = nullptr);

 private:
  std::array<MonitoredCard, kChannels> channels_{};
};

}  // namespace zor
