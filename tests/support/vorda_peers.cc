/*
 * Plays both ends of the question and answer exchange on a Vorda line. The master clears its
 * stored answer, sends, and runs the rack until its listener has stored a new one or the time is
 * up. A device acts only when a frame arrives, and answers from within its listener.
 */
#include "tests/support/vorda_peers.h"

#include <utility>

namespace zor::test {
namespace {

enum Command : uint8_t { kTally = 1, kAck = 4, kNak = 5, kOffPoll = 6, kOnPoll = 7, kData = 8 };

constexpr uint8_t kEveryone = 239;
constexpr Time kAnswerLimit = 150ms;  // The longest frame is 67 ms on the line.
constexpr Time kPollPeriod = 20ms;

}  // namespace

// The high parts of both numbers share the first byte: destination 300 and source 513 give 16 +
// 128 = 144, then the levels, 44 and 1. A destination of 1024 or more would run into the source's
// bits.
VordaData VordaCrosspoint(int dest, int source, uint8_t levels) {
  return {static_cast<uint8_t>(dest / 256 * 16 + source / 256 * 64), levels,
          static_cast<uint8_t>(dest), static_cast<uint8_t>(source)};
}

VordaMaster::VordaMaster(Rig& rig, const std::string& port, Position position,
                         uint8_t slave_address)
    : wire_(rig, port, position), slave_address_(slave_address) {
  wire_.OnFrame([this](const VordaFrame& frame) { answer_ = frame; });
}

std::optional<VordaFrame> VordaMaster::Ask(uint8_t command, const VordaData& data, uint8_t start) {
  return AskBytes(VordaFrame{command, slave_address_, data}.Encode(start));
}

std::optional<VordaFrame> VordaMaster::AskBytes(const std::vector<uint8_t>& bytes) {
  // Cleared before sending, so that an answer arriving during Drain() counts and an old one does
  // not. The time limit starts after Drain().
  answer_.reset();
  wire_.SendBytes(bytes);
  wire_.Drain();
  if (!wire_.rig().RunUntil([&] { return answer_.has_value(); }, kAnswerLimit)) return std::nullopt;
  return answer_;
}

std::vector<VordaData> VordaMaster::PollFor(Time duration) {
  Rig& rig = wire_.rig();
  std::vector<VordaData> news;
  for (const Time end = rig.now() + duration; rig.now() < end;) {
    const Time next = rig.now() + kPollPeriod;
    const std::optional<VordaFrame> answer = Ask(kOnPoll);
    // VordaData(4) is four zero bytes, which count as no news, like an empty answer.
    if (answer && !answer->data.empty() && answer->data != VordaData(4)) {
      news.push_back(answer->data);
    }
    if (rig.now() < next) rig.RunFor(next - rig.now());
  }
  return news;
}

KpcDevice::KpcDevice(VordaWire& wire, uint8_t address) : wire_(wire), address_(address) {
  wire_.OnFrame([this](const VordaFrame& frame) { Hear(frame); });
}

void KpcDevice::Hear(const VordaFrame& frame) {
  if (frame.command == kTally && frame.address == kEveryone) tallies.push_back(frame.data);
  if (frame.address != address_ || (frame.command != kOffPoll && frame.command != kOnPoll)) return;
  ++(frame.command == kOnPoll ? on_polls : off_polls);
  if (silent) return;

  VordaFrame answer = {kAck, address_};
  // A pending NAK goes first and leaves the request queued for a later poll.
  if (frame.command == kOnPoll && naks_to_send > 0) {
    --naks_to_send;
    answer.command = kNak;
  } else if (frame.command == kOnPoll && !requests_.empty()) {
    answer = {kData, address_, std::move(requests_.front())};
    requests_.pop_front();
  }
  wire_.Send(answer);
}

}  // namespace zor::test
