/*
 * Turns the bytes that a controller transmits into requests, has the backplane serve them, and
 * sends the answers back to the same port as the card's health dictates. The other controller gets
 * a copy of what is sent, but not of the answers.
 */
#include "sim/frame/card_link.h"

namespace zor::sim {
namespace {

// A slow card misses the controller's 3 ms, and so may speak when another is asked.
constexpr Time kSlowAnswer = 5ms;
constexpr uint32_t kSlowSpreadMicroseconds = 20'000;
constexpr size_t kNoiseBytes = 400;

}  // namespace

CardLink::CardLink(Scheduler& scheduler, Backplane& backplane, SerialPort& driver,
                   SerialPort* listener, Random random)
    : scheduler_(scheduler),
      backplane_(backplane),
      driver_(driver),
      listener_(listener),
      random_(random) {
  // The port has no way to drop a listener, so this link must exist for as long as the port
  // transmits.
  driver.OnOutput([this](ByteSpan bytes) { Carry(bytes); });
}

void CardLink::Carry(ByteSpan bytes) {
  if (listener_ != nullptr) listener_->Send(bytes);
  size_t shown = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto request = reader_.Feed(bytes[i]);
    if (!request) continue;
    // Shown before it is served, so that observers see a request ahead of its answer. If it ends
    // at index 9 of 12 bytes, ten are shown here and the last two after the loop.
    Show(Direction::kToCards, bytes.subspan(shown, i + 1 - shown));
    shown = i + 1;
    if (on_request) on_request(*request);
    Answer(backplane_.Serve(*request));
  }
  Show(Direction::kToCards, bytes.subspan(shown));
}

void CardLink::Answer(Backplane::Answer answer) {
  if (answer.bytes.empty()) return;
  switch (answer.health) {
    case Card::Health::kSound:
      Reply(answer.bytes);
      break;
    case Card::Health::kSlow:
      // The answer is moved into the callback because it has to outlive this call.
      scheduler_.After(kSlowAnswer + random_.Below(kSlowSpreadMicroseconds) * 1us,
                       [this, bytes = std::move(answer.bytes)] { Reply(bytes); });
      break;
    case Card::Health::kBabbling:
      Reply(Noise());
      break;
    case Card::Health::kSilent:
      break;
  }
}

void CardLink::Reply(ByteSpan bytes) {
  Show(Direction::kFromCards, bytes);
  driver_.Send(bytes);
}

void CardLink::Show(Direction direction, ByteSpan bytes) const {
  if (on_bytes && !bytes.empty()) on_bytes(direction, bytes);
}

// Random bytes, rich in start bytes, around a well-formed answer to a question nobody asked.
std::vector<uint8_t> CardLink::Noise() {
  std::vector<uint8_t> noise(kNoiseBytes);
  for (uint8_t& byte : noise) byte = random_.Chance(0.05) ? 0xff : random_.Below(160);
  CardRequest unasked;
  // Frames count from 0 and there are at most two, so this one names none of them.
  unasked.frame = 2 + random_.Below(100);
  const std::vector<uint8_t> stray = StatusAnswer(unasked, true);
  noise.insert(noise.begin() + random_.Below(kNoiseBytes), stray.begin(), stray.end());
  return noise;
}

}  // namespace zor::sim
