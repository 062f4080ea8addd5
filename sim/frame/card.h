// What every card in a frame has: an identity, registers and a way of failing. A card
// starts blank and knows only what it has been sent since.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "sim/frame/card_packet.h"

namespace zor::sim {

struct CardModel {
  enum Kind : uint16_t { kInput = 1, kOutput = 2, kCrosspoint = 4, kMonitor = 8 };
  enum Formats : uint16_t { kUpToHd = 3, kUpTo3G = 7 };

  uint16_t board_type;
  std::string_view name;  // Empty on old cards, which report nothing but their board type.
  Kind kind;
  uint16_t inputs;
  uint16_t outputs;
  Formats formats = kUpTo3G;
  uint16_t redundancy = 0;
  uint16_t cards_per_crosspoint = 1;
};

class Card {
 public:
  // A card with a failed link interface still obeys, and still passes video.
  enum class Health { kSound, kSilent, kSlow, kBabbling };
  using Mac = uint64_t;  // 48 bits.

  Card(const CardModel& model, Mac mac) : model_(model), mac_(mac) {}
  virtual ~Card() = default;

  // Carries out a request. Returns the answer, which is empty when there is none.
  std::vector<uint8_t> Serve(const CardRequest& request);

  // The value last written to a register. Reading that register may give something else.
  std::optional<uint16_t> Written(int type, int index) const;

  Mac mac() const { return mac_; }

  Health health = Health::kSound;
  uint16_t temperature = 35;

 protected:
  // Register types that several kinds of card know.
  static constexpr int kStatusType = 2;
  static constexpr int kMonitorRouteType = 51;

  virtual uint16_t Read(int type, int index) const = 0;
  virtual void OnWrite(int /*type*/, int /*index*/, std::span<const uint16_t> /*values*/) {}
  virtual void OnCrosspoint(int /*dest*/, int /*source*/) {}
  // A controller has read who the card is, and will set it up next.
  virtual void OnIdentified() {}

  // The broadcast register that chooses among the three legs of an output.
  bool LegEnabled(int output, int leg) const;
  bool LegSelected(int output, int leg) const;

  const CardModel& model() const { return model_; }

 private:
  uint16_t ReadAny(int type, int index) const;
  uint16_t ReadCapability(int index) const;
  uint16_t Selector(int output) const;
  void Store(int type, int index, std::span<const uint16_t> values);

  const CardModel model_;
  const Mac mac_;
  bool greeted_ = false;
  bool identified_ = false;
  std::array<std::vector<std::optional<uint16_t>>, 128> written_;
};

}  // namespace zor::sim
