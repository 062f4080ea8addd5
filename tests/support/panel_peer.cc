/*
 * Plays the panel's side of the line protocol from a frame handler that the constructor registers.
 * Test calls put answers in a queue, and each on-poll takes at most one from it, so nothing is
 * reported until the rack runs and polls. Set-up, poll and update frames change the state that
 * WaitUntilOnline and the accessors read.
 */
#include "tests/support/panel_peer.h"

#include <gtest/gtest.h>

#include <utility>

namespace zor::test {
namespace {

constexpr Time kSettleTime = 200ms;
constexpr size_t kTextLength = 10;

}  // namespace

std::string PanelButton(int key, const std::string& type, const std::string& value,
                        const std::string& more) {
  return "object Btn(" + std::to_string(key) + ") { bT = \"" + type + "\" bV = \"" + value + "\" " +
         more + " }\n";
}

PanelPeer::PanelPeer(VordaWire& wire, uint8_t address) : wire_(wire), address_(address) {
  wire_.OnFrame([this](const VordaFrame& frame) {
    if (frame.address == address_) OnFrame(frame);
  });
}

bool PanelPeer::WaitUntilOnline(Time limit) {
  // A set-up clears polled_, so the poll has to come after it. Taking the flag back makes the next
  // call wait for another set-up.
  return wire_.rig().RunUntil([&] { return newly_set_up_ && polled_; }, limit) &&
         std::exchange(newly_set_up_, false);
}

void PanelPeer::QueueTap(int key) {
  for (const uint8_t action : {kPress, kRelease}) {
    answers_.push_back({action, static_cast<uint8_t>(key)});
  }
}

void PanelPeer::Tap(std::initializer_list<int> keys) {
  for (const int key : keys) QueueTap(key);
  Settle();
}

void PanelPeer::Report(uint8_t action, int key) {
  answers_.push_back({action, static_cast<uint8_t>(key)});
  Settle();
}

void PanelPeer::SetJoystick(uint8_t inputs) {
  joystick_ = inputs;
  // The joystick travels in every report, so one without a key action is enough to deliver it.
  Report(kNoAction, 0);
}

void PanelPeer::AnswerWith(std::vector<uint8_t> bytes) {
  // Empty bytes would go out as an ordinary report without action, since AnswerPoll tells the two
  // apart by raw.empty().
  answers_.push_back({.raw = std::move(bytes)});
  Settle();
}

void PanelPeer::Settle() {
  // The queue empties as the last answer is sent; the settling time then lets the rack react to
  // it.
  EXPECT_TRUE(wire_.rig().RunUntil([&] { return answers_.empty(); }, 10s))
      << "panel " << int{address_} << " is not polled";
  wire_.rig().RunFor(kSettleTime);
}

void PanelPeer::OnFrame(const VordaFrame& frame) {
  // Frames are counted even when the panel's manner leaves them unanswered.
  ++counts_[frame.command];
  if (manner == Manner::kSilent) return;
  switch (frame.command) {
    case kSetup:
      kind_ = frame.data.at(0);
      newly_set_up_ = true;
      polled_ = false;
      return wire_.Send({kAck, address_});
    case kClear:
      cells_.clear();
      [[fallthrough]];
    case kOffPoll:
      return wire_.Send({kAck, address_});
    case kOnPoll:
      polled_ = true;
      return AnswerPoll();
    case kLastUpdate:
    case kMoreUpdate:
      if (manner == Manner::kIgnoresUpdates) return;
      Show(frame.data);
      return SendReport({});
    default:
      return;
  }
}

void PanelPeer::AnswerPoll() {
  if (manner == Manner::kNaksPolls) return wire_.Send({kNak, address_});
  if (answers_.empty()) return keys_held_ > 0 ? SendReport({}) : wire_.Send({kAck, address_});
  const Answer answer = answers_.front();
  answers_.pop_front();
  // A press adds 1, a release takes 1 away, and other answers, raw ones included, change nothing.
  // While the count is above zero, a poll with nothing queued gets a report instead of a plain
  // acknowledgement.
  keys_held_ += (answer.action == kPress) - (answer.action == kRelease);
  answer.raw.empty() ? SendReport(answer) : wire_.SendBytes(answer.raw);
}

void PanelPeer::SendReport(const Answer& answer) {
  wire_.Send({kGeneralReply, address_, {answer.action, answer.key, joystick_, 0}});
}

void PanelPeer::Show(const std::vector<uint8_t>& packet) {
  size_t at = 0;
  while (packet.at(at) != 0) {
    Cell& cell = cells_[packet[at++]];
    cell.colour = packet.at(at++);
    const uint8_t code = packet.at(at);
    if (code >= 0x80) {
      // 0xff changes the colour alone; another code replaces the text with a flash number, as 0x83
      // gives 3.
      if (code != 0xff) cell = {"", cell.colour, code - 0x80};
      ++at;
      continue;
    }
    cell = {"", cell.colour, std::nullopt};
    for (size_t i = 0; i < kTextLength; ++i) cell.text += static_cast<char>(packet.at(at++));
    // For an all-blank text the search gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    cell.text.erase(cell.text.find_last_not_of(' ') + 1);
  }
  EXPECT_EQ(at + 1, packet.size()) << "bytes after the end of a packet";
}

}  // namespace zor::test
