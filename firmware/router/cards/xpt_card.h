// A crosspoint card. Two neighbouring cards share each crosspoint id. The object
// tells its card which destinations each port serves, and watches its health; the
// crosspoints themselves are broadcast to the whole frame by the router.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "router/cards/dorn_object.h"

namespace zor {

inline constexpr int kCardsPerXptId = 2;
inline constexpr int kXptIdsPerFrame = kXptCardsPerFrame / kCardsPerXptId;

class CDornZORXpt final : public CDornObject {
 public:
  static constexpr int kPorts = kSignalsPerFrame;
  static constexpr int kFans = 2;
  static constexpr int kSensors = 6;
  static constexpr int kSupplies = 3;  // 1V2, 2V5 and 3V3.

  uint16_t Poll() override;
  void Init(uint8_t frame_address, uint8_t frame_number, uint8_t card_address, uint8_t slot,
            CardOwner* owner) override;
  uint16_t UpdateStatus(bool ok) override { return StatusWithAlarm(ok, too_hot_); }
  bool Refresh() override;
  bool WriteSettings() override;
  void Reset() override;

  bool SetFanControl(const XptFanSettings& fans);

  // The other destination that shares `port` (from 1) with `dest`, or -1.
  int GetComplementaryDest(uint16_t port, uint16_t dest) const;
  uint8_t GetXptId() const { return xpt_id_; }
  uint8_t GetCardsPerXpt() const { return GetCapability().cards_per_xpt; }
  void SetDeparted() { refresh_state_ = RefreshState::kDeparted; }

  // The last readings; 0 for a number out of range.
  using CDornObject::GetTemperature;
  uint8_t GetTemperature(int sensor) const;
  uint16_t GetFanSpeed(int fan) const;    // Revolutions per minute.
  uint16_t GetVoltage(int supply) const;  // Millivolts.

 private:
  enum class RefreshState : uint8_t { kNever, kDeparted, kRefreshed };

  struct Readings {
    std::array<uint16_t, kFans> fan_speeds;
    std::array<uint16_t, kSupplies> millivolts;
    std::array<uint8_t, kSensors> temperatures;
  };

  bool ReadStatus();
  bool WriteToPartner(std::span<const uint16_t> values);
  void Publish();
  bool WritePhyMap();
  bool WritePhyTable(std::span<const uint16_t> dests);

  uint8_t xpt_id_ = 0;
  RefreshState refresh_state_ = RefreshState::kNever;
  bool too_hot_ = false;
  Readings readings_{};
  Readings snapshot_{};
  // The first destination of every port, then the second; from 1, 0 for none.
  std::array<uint16_t, 2 * kPorts> port_dests_{};
};

}  // namespace zor
