/*
 * Fits cards into slots, hands them requests by link address, and works out what each output shows
 * by going backwards from it. Output asks the output card; Leg, which cards can call, goes through
 * Port, where both crosspoint cards must agree, to Input and the input card. Nothing along the way
 * is cached, so each query sees the cards, failures and settings of that moment. Numbers from an
 * operator pass through Checked or PlaceOf, which throw, while the private path methods count from
 * 0 and do no checks.
 */
#include "sim/frame/backplane.h"

#include <algorithm>
#include <string>

#include "sim/core/error.h"

namespace zor::sim {
namespace {

constexpr CardModel kInputCard = {535, "ZOR 3G input", CardModel::kInput, 18, 0, CardModel::kUpTo3G,
                                  2};
// The last input card of each frame. Its spare path serves redundancy or monitoring.
constexpr CardModel kOldInputCard = {489, "", CardModel::kInput, 18, 0};
constexpr CardModel kOutputCard = {
    536, "ZOR 3G output", CardModel::kOutput, 0, 18, CardModel::kUpTo3G, 2};
constexpr CardModel kDoubleOutputCard = {539, "ZOR 3G double-density output", CardModel::kOutput, 0,
                                         36};
constexpr CardModel kCrosspointCard = {
    547, "ZOR crosspoint", CardModel::kCrosspoint, 576, 576, CardModel::kUpTo3G, 0, 2};
constexpr CardModel kMonitorCard = {542, "ZOR 3G monitor", CardModel::kMonitor, 1, 1};

// Link addresses. Those of input and output cards run in eights, not in the cards' order.
constexpr int kInputAddresses = 0x00;
constexpr int kOutputAddresses = 0x20;
constexpr int kCrosspointAddresses = 0x60;
constexpr int kMonitorAddresses = 0x68;
constexpr int kRun = 8;
// Swaps the second and third runs of eight: card 9 is at offset 0x10 + 1 = 17, and card 17 at 0x08
// + 1 = 9.
constexpr int kRunOffsets[] = {0x00, 0x10, 0x08, 0x18};
constexpr int kSignalCards = 32;

// The first address in each run of eight slots.
constexpr int kSlotRuns[] = {0x20, 0x00, 0x10, 0x30, 0x28, 0x08, 0x18, 0x38, 0x60};
// Slots 69 and 70 get addresses 0x64 and 0x65, the pair that forms the third crosspoint.
constexpr int kFirstSpareCrosspointSlot = 69;
constexpr int kFirstMonitorSlot = 71;

// Its own inverse: it also gives the card at an offset.
int OffsetOfCard(int card) { return kRunOffsets[card / kRun] + card % kRun; }

// The buses of a monitor card: the 16 input cards of its side, then the 16 output cards,
// then pairs of links from channels 4 and 5 of its neighbour, and from channels 0 and 1 of
// the card on the same side of the second frame.
constexpr int kSideCards = 16;
constexpr int kNeighbourBuses = 0x20;
constexpr int kSecondFrameBuses = 0x30;
constexpr int kLinkBuses = 4;
constexpr int kFirstNeighbourChannel = 4;

constexpr Card::Mac kFirstMac = 0x02'5a'4f'52'00'00;

// The position in this list is the rate code that RateCode gives, so the order matters: 270 is
// code 2 and 1485 is code 5.
constexpr int kRates[] = {143, 177, 270, 360, 540, 1485, 2970};

// The index of an output on its card: a double-density card has its second block 18 higher.
int LocalOf(int output) {
  // Output 1170 is at 18 + 1170 % 18 = 18 on its card, while output 594 is at 0 on the same card.
  return (output >= 2 * kFrameSignals) * kCardSignals + output % kCardSignals;
}

// Returns the number counted from 0.
int Checked(int number, int count, const char* what) {
  // A count of 0 refuses every number; PlaceOf and SetInputRate use that to throw this message.
  if (number < 1 || number > count) {
    throw Error("there is no " + std::string(what) + " " + std::to_string(number));
  }
  return number - 1;
}

}  // namespace

// inputs() reads frames_, so frames_ must stay declared before rate_codes_.
Backplane::Backplane(int frames) : frames_(frames), cards_(frames), rate_codes_(inputs()) {
  for (int input = 1; input <= inputs(); ++input) SetInputRate(input, input % 2 ? 270 : 1485);
  for (int frame = 0; frame < frames; ++frame) {
    for (int slot = 1; slot <= kSlots; ++slot) {
      const bool spare = slot >= kFirstSpareCrosspointSlot && slot < kFirstMonitorSlot;
      // No one can have set on_slot_changed yet, so these cards go in unannounced; AnnounceCards
      // reports them later.
      if (frames > 1 || !spare) Fit(frame * kSecondFrame + slot);
    }
  }
}

// ---- Slots.

Backplane::Place Backplane::PlaceOf(int slot) const {
  // With two frames, slot 109 is slot 9 of frame 1. Slots 73 to 100 belong to neither frame and
  // throw below, as 101 does when there is only one frame.
  const int frame = frames_ > 1 && slot > kSecondFrame;
  const int in_frame = slot - frame * kSecondFrame;
  if (in_frame < 1 || in_frame > kSlots) Checked(slot, 0, "slot");
  if (in_frame >= kFirstMonitorSlot)
    return {frame, kMonitorAddresses + in_frame - kFirstMonitorSlot};
  // Slot 10 is the second in the run that starts at 0x00, so its address is 0x01.
  return {frame, kSlotRuns[(in_frame - 1) / kRun] + (in_frame - 1) % kRun};
}

// Searches for the slot that PlaceOf maps to this address, so the two cannot disagree. Addresses
// such as 0x66 have no slot.
std::optional<int> Backplane::SlotAt(int frame, int address) const {
  if (frame < 0 || frame >= frames_) return std::nullopt;
  for (int slot = frame * kSecondFrame + 1; slot <= frame * kSecondFrame + kSlots; ++slot) {
    if (PlaceOf(slot).address == address) return slot;
  }
  return std::nullopt;
}

std::unique_ptr<Card> Backplane::MakeCard(int slot) const {
  const auto [frame, address] = PlaceOf(slot);
  // Derived from the place alone, so a card fitted again in the same slot has the same MAC.
  const Card::Mac mac = kFirstMac + (frame << 8 | address);
  // Each test checks only a lower bound, so the highest range has to come first. At casts without
  // checking, and relies on this mapping from address to card class.
  if (address >= kMonitorAddresses) return std::make_unique<MonitorCard>(kMonitorCard, mac);
  if (address >= kCrosspointAddresses) {
    return std::make_unique<CrosspointCard>(kCrosspointCard, mac,
                                            (address - kCrosspointAddresses) / 2);
  }
  // Takes the offset back to the card: address 0x31 has offset 17, which is card 9, whose first
  // signal in frame 0 is 9 * 18 = 162.
  const int card = OffsetOfCard(address % kSignalCards);
  const int first = frame * kFrameSignals + card * kCardSignals;
  if (address >= kOutputAddresses) {
    return std::make_unique<OutputCard>(frame == 0 ? kOutputCard : kDoubleOutputCard, mac, *this,
                                        first);
  }
  return std::make_unique<InputCard>(card == kSignalCards - 1 ? kOldInputCard : kInputCard, mac,
                                     *this, first);
}

Card* Backplane::CardIn(int slot) const {
  const auto [frame, address] = PlaceOf(slot);
  return cards_[frame][address].get();
}

// The slot is emptied before the call, so a listener that looks at it finds no card. What the card
// had been told is lost with it.
void Backplane::Pull(int slot) {
  const auto [frame, address] = PlaceOf(slot);
  cards_[frame][address].reset();
  if (on_slot_changed) on_slot_changed(frame, address, nullptr);
}

void Backplane::Fit(int slot) {
  const auto [frame, address] = PlaceOf(slot);
  cards_[frame][address] = MakeCard(slot);
  if (on_slot_changed) on_slot_changed(frame, address, CardIn(slot));
}

// on_slot_changed must be set by now: unlike Pull and Fit, this does not test it, and calling an
// empty std::function throws.
void Backplane::AnnounceCards() const {
  for (int frame = 0; frame < frames_; ++frame) {
    for (int address = 0; address < kAddresses; ++address) {
      if (const Card* card = At<Card>(frame, address)) on_slot_changed(frame, address, card);
    }
  }
}

Backplane::Answer Backplane::Serve(const CardRequest& request) {
  // What is meant for every card reaches both frames, whichever it names.
  if (request.card == CardRequest::kEveryCard) {
    for (auto& frame : cards_) {
      for (auto& card : frame) {
        if (card) card->Serve(request);
      }
    }
    // The cards' own answers are dropped, so a request to every card gets no reply.
    return {};
  }
  Card* card = request.frame < frames_ ? cards_[request.frame][request.card].get() : nullptr;
  if (card == nullptr) return {};
  // The card carries out the request whatever its health, which only tells CardLink how to deliver
  // the answer.
  return {card->Serve(request), card->health};
}

// ---- Faults and signals.

std::pair<int, int> Backplane::PortOf(int crosspoint, int port) const {
  return {Checked(crosspoint, frames_ * kLegs, "crosspoint"), Checked(port, kFrameSignals, "port")};
}

void Backplane::Break(int crosspoint, int port) {
  // An entry without an input means dark; no entry at all means that the port works.
  failed_ports_[PortOf(crosspoint, port)] = std::nullopt;
}

void Backplane::Stick(int crosspoint, int port) {
  const auto place = PortOf(crosspoint, port);
  // Read before the entry is replaced, so a port that has already failed sticks at what it shows
  // in that state. A dark port sticks dark.
  const Video shown = Port(place.first, place.second);
  failed_ports_[place] = shown;
}

void Backplane::Mend(int crosspoint, int port) { failed_ports_.erase(PortOf(crosspoint, port)); }

void Backplane::SetInputRate(int input, int rate) {
  const auto* known = std::ranges::find(kRates, rate);
  // Rate 0 is not in the list but is allowed, and is stored as no code.
  if (rate != 0 && known == std::end(kRates)) Checked(rate, 0, "video rate");
  rate_codes_[Checked(input, inputs(), "input")] =
      rate == 0 ? std::nullopt : std::optional<int>(known - kRates);
}

// ---- The signal path, from the outputs back to the inputs.

std::optional<int> Backplane::Trace(int output) const {
  // Monitor destinations go in pairs, alternating between the two sides. With one frame, 579 and
  // 580 both give monitor 1: side 1, channel 0.
  const int index = Checked(output, outputs() + kMonitorDests, "output");
  const int monitor = (index - outputs()) / 2;
  const SignalCard* monitored =
      index < outputs() ? nullptr : MonitoredCard(0, monitor % 2, monitor / 2);
  const Video video = index < outputs() ? Output(index)
                      : monitored       ? monitored->MonitorBus()
                                        : std::nullopt;
  return video ? std::optional(*video + 1) : std::nullopt;
}

std::optional<Backplane::Path> Backplane::SelectedPath(int output) const {
  const int index = Checked(output, outputs(), "output");
  const OutputCard* card = OutputCardOf(index);
  const auto leg = card ? card->SelectedLeg(LocalOf(index)) : std::nullopt;
  if (!leg) return std::nullopt;
  // Counts legs onward from the main one. For output 600 the main leg is 1, so leg 2 is redundant
  // and leg 0 gives (0 - 1 + 3) % 3 = 2, the third. Adding kLegs keeps the remainder from going
  // negative.
  return static_cast<Path>((*leg - MainLeg(index) + kLegs) % kLegs);
}

std::optional<Backplane::Feed> Backplane::MonitorFeed(int dest) const {
  // Checked has already made the number count from 0, so both numbers of a pair halve to the same
  // monitor.
  const int monitor = Checked(dest - outputs(), kMonitorDests, "monitor destination") / 2;
  const SignalCard* card = MonitoredCard(0, monitor % 2, monitor / 2);
  const auto number = card ? card->Monitored() : std::nullopt;
  if (!number) return std::nullopt;
  return Feed{.output = card->has_outputs(), .number = *number + 1};
}

const OutputCard* Backplane::OutputCardOf(int output) const {
  // Everything from 576 up is in the second frame, where outputs 576 apart share a double-density
  // card.
  const int frame = output >= kFrameSignals;
  const int card = output % kFrameSignals / kCardSignals;
  return At<OutputCard>(frame, kOutputAddresses + OffsetOfCard(card));
}

Video Backplane::Output(int output) const {
  const OutputCard* fitted = OutputCardOf(output);
  return fitted ? fitted->Signal(LocalOf(output)) : std::nullopt;
}

Video Backplane::Leg(int output, int leg) const {
  const int port = output % kFrameSignals;
  if (frames_ == 1) return Port(leg, port);
  // With two frames an output has only its main leg, joined from the same crosspoint of each
  // frame. Output 600, counted from 0, is on port 24 of crosspoints 1 and 4.
  if (leg != MainLeg(output)) return std::nullopt;
  const Video first = Port(leg, port);
  const Video second = Port(kLegs + leg, port);
  if (first && second) return std::nullopt;  // Two drivers on one line.
  return first ? first : second;
}

// The two cards of a crosspoint work as one: both must be there, and switched alike.
Video Backplane::Port(int crosspoint, int port) const {
  const int frame = crosspoint / kLegs;
  // Crosspoint 4 is the second of frame 1: addresses 0x62 and 0x63.
  const int address = kCrosspointAddresses + 2 * (crosspoint % kLegs);
  const auto* card = At<CrosspointCard>(frame, address);
  const auto* partner = At<CrosspointCard>(frame, address + 1);
  if (card == nullptr || partner == nullptr) return std::nullopt;

  // Comes after the check for both cards, so a pulled card darkens even a stuck port, but before
  // their settings, which a failed port ignores. A stuck port keeps an input, not a picture, and
  // goes dark if that input does.
  if (const auto failed = failed_ports_.find({crosspoint, port}); failed != failed_ports_.end()) {
    return failed->second ? Input(*failed->second) : std::nullopt;
  }
  const auto source = card->SourceOf(port);
  // A crosspoint reaches only the inputs of its own frame: source 600 on crosspoint 0 gives 600 /
  // 576 = 1, not 0, and so nothing.
  if (!source || source != partner->SourceOf(port) || *source / kFrameSignals != frame) {
    return std::nullopt;
  }
  return Input(*source);
}

Video Backplane::Input(int input) const {
  const int card = input % kFrameSignals / kCardSignals;
  const auto* fitted = At<InputCard>(input / kFrameSignals, kInputAddresses + OffsetOfCard(card));
  return fitted ? fitted->Signal(input % kCardSignals) : std::nullopt;
}

const SignalCard* Backplane::MonitoredCard(int frame, int side, int channel) const {
  const auto* monitor =
      frame < frames_ ? At<MonitorCard>(frame, kMonitorAddresses + side) : nullptr;
  const auto bus = monitor ? monitor->BusOf(channel) : std::nullopt;
  if (!bus) return nullptr;

  if (*bus < kNeighbourBuses) {
    // Buses follow address offsets, not card numbers: bus 0x12 on side 1 is address 0x20 + 16 + 2
    // = 0x32.
    const int first = *bus < kSideCards ? kInputAddresses : kOutputAddresses;
    return At<SignalCard>(frame, first + side * kSideCards + *bus % kSideCards);
  }
  const int link = *bus % kSideCards;
  // Channels 4 and up may not follow a link. This ends the recursion, since a neighbour link leads
  // to channel 4 or 5, and a link to the next frame soon runs out of frames.
  if (link >= kLinkBuses || channel >= kFirstNeighbourChannel) return nullptr;
  if (*bus - link == kNeighbourBuses) {
    // Two buses lead to each channel: 0x20 and 0x21 to channel 4, 0x22 and 0x23 to channel 5.
    return MonitoredCard(frame, 1 - side, kFirstNeighbourChannel + link / 2);
  }
  return *bus - link == kSecondFrameBuses ? MonitoredCard(frame + 1, side, link / 2) : nullptr;
}

}  // namespace zor::sim
