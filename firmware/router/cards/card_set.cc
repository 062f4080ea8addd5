/*
 * Turns slot numbers, signal numbers and crosspoint ids into card objects or places. The place of
 * an input follows from arithmetic alone, while for an output the cards are asked which of them
 * carries it.
 */
#include "router/cards/card_set.h"

#include "base/assert.h"

namespace zor {
namespace {

SignalPlace Place(int frame, int card, int local) {
  return {static_cast<uint8_t>(frame), static_cast<uint8_t>(card), static_cast<uint8_t>(local)};
}

// A signal lies on the card of this index in whichever frame has it.
int CardIndexOf(uint16_t signal) { return signal % kSignalsPerFrame / kSignalsPerCard; }

}  // namespace

CardSet::CardSet() = default;

CDornObject& CardSet::AtSlot(int frame, int slot) {
  ZOR_ASSERT(frame < MAX_FRAMES && slot < kCardPositions);
  Frame& cards = frames_[frame];
  const CardPosition& position = PHYSICAL_MAP[slot];
  if (position.kind == SlotKind::kInput) return cards.inputs[position.index];
  if (position.kind == SlotKind::kOutput) return cards.outputs[position.index];
  if (position.kind == SlotKind::kCrosspoint) return cards.xpts[position.index];
  // The remaining kind falls through to here, so a new SlotKind needs its own test above.
  return cards.monitors[position.index];
}

std::optional<SignalPlace> CardSet::FindInputCard(uint16_t input) const {
  if (input >= kMaxInputs) return std::nullopt;
  return Place(input / kSignalsPerFrame, CardIndexOf(input), input % kSignalsPerCard);
}

std::optional<SignalPlace> CardSet::FindOutputCard(uint16_t output) const {
  // The remainder keeps the index inside one frame, so the frames are asked in turn at the same
  // position. A negative local index means that the card does not carry the output.
  const int card = CardIndexOf(output);
  for (int frame = 0; frame < MAX_FRAMES; ++frame) {
    const int local = frames_[frame].outputs[card].GetLocalOutput(output);
    if (local >= 0) return Place(frame, card, local);
  }
  return std::nullopt;
}

const CDornZORXpt* CardSet::FindWorkingXpt(uint8_t id) const {
  if (id < 1 || id > MAX_FRAMES * kXptIdsPerFrame) return nullptr;
  const auto& xpts = frames_[(id - 1) / kXptIdsPerFrame].xpts;
  // With three ids a frame, id 5 gives frame 1 and first = 2 * (4 % 3) = 2, so cards 2 and 3. As
  // first is even, index ^ 1 is the partner.
  const int first = kCardsPerXptId * ((id - 1) % kXptIdsPerFrame);
  for (int index : {first, first + 1}) {
    const CDornZORXpt& card = xpts[index];
    if (card.IsPresent() && (card.GetCardsPerXpt() == 1 || xpts[index ^ 1].IsPresent())) {
      return &card;
    }
  }
  return nullptr;
}

}  // namespace zor
