// The four kinds of card. Inputs, outputs, ports and legs count from 0.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "sim/frame/card.h"

namespace zor::sim {

class Backplane;

inline constexpr int kCardSignals = 18;    // Of an input card, or one block of an output card.
inline constexpr int kFrameSignals = 576;  // Inputs of a frame, and ports of a crosspoint.
inline constexpr int kLegs = 3;            // Crosspoints that can feed one output.

// Video, named by the input at which it entered the router; nothing when dark.
using Video = std::optional<int>;

// An input or output card: it can put one of its signals on its monitor bus.
class SignalCard : public Card {
 public:
  SignalCard(const CardModel& model, Mac mac, const Backplane& backplane, int first)
      : Card(model, mac), backplane_(backplane), first_(first) {}

  // The signal with this index on the card.
  virtual Video Signal(int local) const = 0;
  // The number of the input or output that has this index on the card, if it is in use.
  virtual std::optional<int> Number(int local) const = 0;
  Video MonitorBus() const { return monitored_ ? Signal(*monitored_) : std::nullopt; }
  bool has_outputs() const { return model().kind == CardModel::kOutput; }
  // The number of the input or output that the card puts on its monitor bus.
  std::optional<int> Monitored() const { return monitored_ ? Number(*monitored_) : std::nullopt; }

 protected:
  void OnWrite(int type, int index, std::span<const uint16_t> values) override;
  // What the card's receiver makes of a signal.
  uint16_t LockStatus(Video video) const;
  // The temperature at `first_index` and the card's limit after it; otherwise 0.
  uint16_t Sensor(int index, int first_index) const;

  const Backplane& backplane_;
  const int first_;

 private:
  std::optional<int> monitored_;
};

// It switches nothing: each input feeds every crosspoint of the frame.
class InputCard final : public SignalCard {
 public:
  using SignalCard::SignalCard;
  Video Signal(int local) const override;
  std::optional<int> Number(int local) const override;

 private:
  uint16_t Read(int type, int index) const override;
};

// Each output shows the leg that its selector names. A second block of 18 outputs, one
// frame's worth higher, works once it has been switched on.
class OutputCard final : public SignalCard {
 public:
  using SignalCard::SignalCard;
  Video Signal(int local) const override;
  std::optional<int> Number(int local) const override { return OutputAt(local); }
  // The first leg that the selector of the output with this index has selected, if any.
  std::optional<int> SelectedLeg(int local) const;

 private:
  uint16_t Read(int type, int index) const override;
  // The output with this index on the card, if it is in use.
  std::optional<int> OutputAt(int local) const;
};

// It latches a source for every destination, and gives each port that of the destination
// which its map names.
class CrosspointCard final : public Card {
 public:
  CrosspointCard(const CardModel& model, Mac mac, int leg);

  // The source that a port is switched to.
  std::optional<int> SourceOf(int port) const;

 private:
  using PortMap = std::array<std::array<uint16_t, 2>, kFrameSignals>;  // Destinations from 1.

  uint16_t Read(int type, int index) const override;
  void OnWrite(int type, int index, std::span<const uint16_t> values) override;
  void OnCrosspoint(int dest, int source) override { sources_[dest] = source; }
  void OnIdentified() override { next_map_is_stale_ = true; }

  const int leg_;
  std::vector<std::optional<int>> sources_;
  // A map is loaded aside and put to use by the write that enables the ports, so setting
  // up a card that is on air does not disturb it.
  PortMap map_{};
  PortMap next_map_{};
  bool next_map_is_stale_ = true;
};

// Each of its channels shows one of the buses that reach the card.
class MonitorCard final : public Card {
 public:
  static constexpr int kChannels = 6;
  using Card::Card;

  std::optional<int> BusOf(int channel) const { return buses_[channel]; }

 private:
  uint16_t Read(int /*type*/, int /*index*/) const override { return 0; }
  void OnWrite(int type, int index, std::span<const uint16_t> values) override;

  std::array<std::optional<int>, kChannels> buses_;
};

}  // namespace zor::sim
