// The card objects of both frames, and the ways to find one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "router/cards/input_card.h"
#include "router/cards/monitor_card.h"
#include "router/cards/output_card.h"
#include "router/cards/xpt_card.h"

namespace zor {

// Where an input or output of the router lies.
struct SignalPlace {
  uint8_t frame;
  uint8_t card;   // Index among the input, or output, cards of the frame.
  uint8_t local;  // Index on the card.

  bool OnSameCard(SignalPlace other) const { return frame == other.frame && card == other.card; }
};

class CardSet {
 public:
  struct Frame {
    std::array<CDornZORInput, kInputCardsPerFrame> inputs;
    std::array<CDornZOROutput, kOutputCardsPerFrame> outputs;
    std::array<CDornZORXpt, kXptCardsPerFrame> xpts;
    std::array<CDornZORMonitor, kMonitorCardsPerFrame> monitors;
  };

  CardSet();

  Frame& operator[](int frame) { return frames_[frame]; }
  const Frame& operator[](int frame) const { return frames_[frame]; }

  // The object of a slot below kCardPositions.
  CDornObject& AtSlot(int frame, int slot);

  // The place of a signal, whether or not its card is fitted. Frame 0 has the first claim.
  std::optional<SignalPlace> FindInputCard(uint16_t input) const;
  std::optional<SignalPlace> FindOutputCard(uint16_t output) const;

  CDornZORInput& InputCard(SignalPlace at) { return frames_[at.frame].inputs[at.card]; }
  CDornZOROutput& OutputCard(SignalPlace at) { return frames_[at.frame].outputs[at.card]; }

  // A card of crosspoint `id` (1-6) when that crosspoint is whole: both its cards
  // are present, or one that does the work alone. Otherwise null.
  const CDornZORXpt* FindWorkingXpt(uint8_t id) const;

 private:
  std::array<Frame, MAX_FRAMES> frames_;
};

}  // namespace zor
