// A hosted panel on a Vorda line: it answers polls, reports its keys and joystick, and keeps what
// it is told to show. Keys count from 1.
//
//   VordaWire v1(rig, "V1");
//   PanelPeer panel(v1, 5);
//   ASSERT_TRUE(panel.WaitUntilOnline());
//   panel.Tap({1, 9});
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/vorda_wire.h"

namespace zor::test {

// One button of a panel file; `more` holds further keys.
std::string PanelButton(int key, const std::string& type, const std::string& value = "0",
                        const std::string& more = "");

class PanelPeer : Pinned {
 public:
  struct Cell {
    std::string text;  // Without the blanks at its end.
    int colour = 0;    // On a display panel, the lamp.
    std::optional<int> flash;
  };

  enum class Manner { kNormal, kSilent, kNaksPolls, kIgnoresUpdates };

  // It must live as long as the rack runs.
  PanelPeer(VordaWire& wire, uint8_t address);

  // These run the rack: until the panel has been set up anew and is polled, ...
  [[nodiscard]] bool WaitUntilOnline(Time limit = 120s);
  // ... or until the report has gone out, and a take has had time to come back as a tally.
  void Press(int key) { Report(kPress, key); }
  void Release(int key) { Report(kRelease, key); }
  void Tap(std::initializer_list<int> keys);
  void SetJoystick(uint8_t inputs);
  // Answers the next poll with these bytes, whatever they are.
  void AnswerWith(std::vector<uint8_t> bytes);

  // Queues a press and its release, without running the rack.
  void QueueTap(int key);

  const Cell& cell(int key) { return cells_[key]; }
  const Cell& second_line(int key) { return cells_[key + 64]; }
  // The kind that the last set-up named.
  int kind() const { return kind_; }
  // How many frames with this command have come for the panel.
  int count(uint8_t command) { return counts_[command]; }
  int refusals() { return count(kRefused); }

  Manner manner = Manner::kNormal;

  static constexpr uint8_t kAck = 4, kNak = 5, kOffPoll = 6, kOnPoll = 7, kSetup = 0x20,
                           kLastUpdate = 0x30, kMoreUpdate = 0x32, kGeneralReply = 0x34,
                           kClear = 0x36, kRefused = 0x37;

 private:
  static constexpr uint8_t kNoAction = 0, kPress = 1, kRelease = 2;

  struct Answer {
    uint8_t action = kNoAction;
    uint8_t key = 0;
    std::vector<uint8_t> raw = {};
  };

  void Report(uint8_t action, int key);
  void Settle();
  void OnFrame(const VordaFrame& frame);
  void AnswerPoll();
  void SendReport(const Answer& answer);
  void Show(const std::vector<uint8_t>& packet);

  VordaWire& wire_;
  const uint8_t address_;
  std::deque<Answer> answers_;
  int keys_held_ = 0;
  uint8_t joystick_ = 0;
  int kind_ = 0;
  bool newly_set_up_ = false;
  bool polled_ = false;
  std::map<int, Cell> cells_;
  std::map<uint8_t, int> counts_;
};

}  // namespace zor::test
