// The slots of a router and the fixed wiring between them. It follows video from an input
// through whatever the cards have been told, and so witnesses what the firmware really did.
//
// Public numbers are an operator's: slots, inputs, outputs, crosspoints and ports count
// from 1, and the slots of the second frame from 101. A number that the router does not
// have throws Error.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "sim/core/device.h"
#include "sim/frame/cards.h"

namespace zor::sim {

class Backplane : public Device {
 public:
  static constexpr int kSlots = 72;
  static constexpr int kSecondFrame = 100;
  static constexpr int kMonitorDests = 16;
  static constexpr int kAddresses = 128;  // On the card link, in each frame.

  // One frame has 576 outputs, each fed by the same port of crosspoints 1, 2 and 3; the
  // third is not fitted. Two frames have 1728, each fed by one crosspoint of either frame.
  explicit Backplane(int frames);

  int inputs() const { return frames_ * kFrameSignals; }
  int outputs() const { return frames_ == 1 ? kFrameSignals : kLegs * kFrameSignals; }

  // The input that an output shows. After the outputs come the monitor destinations, two
  // numbers for each of the eight monitor outputs.
  std::optional<int> Trace(int output) const;

  // Which of its legs the card of an output selects: none without a card, or when it selects none.
  // The redundant leg is the crosspoint after the main one.
  enum class Path { kMain, kRedundant, kThird };
  std::optional<Path> SelectedPath(int output) const;

  // What the channel of a monitor destination carries, whichever of its pair was taken: the
  // input or the output that a card puts on the bus that the channel selects. None when the
  // channel or the card selects nothing.
  struct Feed {
    bool output;  // Otherwise an input.
    int number;
    bool operator==(const Feed&) const = default;
  };
  std::optional<Feed> MonitorFeed(int dest) const;

  // Null for an empty slot.
  Card* CardIn(int slot) const;
  // The slot of a link address, whether a card is in it or not; none for an address without one.
  std::optional<int> SlotAt(int frame, int address) const;
  void Pull(int slot);
  // Puts a blank card into an empty slot.
  void Fit(int slot);
  // Called after each of those, with the card's frame and link address; null when pulled.
  std::function<void(int frame, int address, const Card* card)> on_slot_changed;
  // Calls that for every fitted card.
  void AnnounceCards() const;

  // A broken port is dark, and a stuck one keeps what it shows now, until it is mended.
  void Break(int crosspoint, int port);
  void Stick(int crosspoint, int port);
  void Mend(int crosspoint, int port);

  // The rate in Mb/s of the video at an input; 0 for none. At first the odd inputs have
  // 270 and the even ones 1485.
  void SetInputRate(int input, int rate);

  // Hands a request to the cards it is meant for.
  struct Answer {
    std::vector<uint8_t> bytes;  // Empty when no card answers.
    Card::Health health = Card::Health::kSound;
  };
  Answer Serve(const CardRequest& request);

  // For the cards, whose numbers count from 0.
  std::optional<int> RateCode(int input) const { return rate_codes_[input]; }
  Video Leg(int output, int leg) const;
  static int MainLeg(int output) { return output / kFrameSignals; }

 private:
  struct Place {
    int frame;
    int address;
  };

  template <typename T>
  const T* At(int frame, int address) const {
    return static_cast<const T*>(cards_[frame][address].get());
  }
  Place PlaceOf(int slot) const;
  std::unique_ptr<Card> MakeCard(int slot) const;
  std::pair<int, int> PortOf(int crosspoint, int port) const;
  Video Input(int input) const;
  Video Port(int crosspoint, int port) const;
  const OutputCard* OutputCardOf(int output) const;
  Video Output(int output) const;
  // The card whose monitor bus the channel shows, through the links between monitor cards.
  const SignalCard* MonitoredCard(int frame, int side, int channel) const;

  const int frames_;
  std::vector<std::array<std::unique_ptr<Card>, kAddresses>> cards_;  // By frame and address.
  std::vector<std::optional<int>> rate_codes_;
  std::map<std::pair<int, int>, Video> failed_ports_;  // The input that each is left with.
};

}  // namespace zor::sim
