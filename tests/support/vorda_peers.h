// What the rig can plug into a Vorda port besides panels: a master, and KPC devices.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/vorda_wire.h"

namespace zor::test {

using VordaData = std::vector<uint8_t>;

// The four bytes of a crosspoint request, with 0-based numbers.
VordaData VordaCrosspoint(int dest, int source, uint8_t levels = 1);

// It speaks only when the test tells it to, and runs the rack while it waits.
class VordaMaster : Pinned {
 public:
  VordaMaster(Rig& rig, const std::string& port, Position position = Position::kTop,
              uint8_t slave_address = 0);

  // Send a frame, and return the answer; nothing when the slave stays silent.
  std::optional<VordaFrame> Ask(uint8_t command, const VordaData& data = {}, uint8_t start = 0);
  std::optional<VordaFrame> AskBytes(const std::vector<uint8_t>& bytes);

  // Sends an ON POLL every 20 ms for `duration`, and returns the data of the answers that had news.
  std::vector<VordaData> PollFor(Time duration);

  VordaWire& wire() { return wire_; }

 private:
  VordaWire wire_;
  uint8_t slave_address_;
  std::optional<VordaFrame> answer_;
};

class KpcDevice : Pinned {
 public:
  KpcDevice(VordaWire& wire, uint8_t address);

  // The answer to a later ON POLL.
  void Request(const VordaData& request) { requests_.push_back(request); }

  bool silent = false;
  int naks_to_send = 0;  // To the next ON POLLs.
  int off_polls = 0;     // Heard, whether answered or not.
  int on_polls = 0;
  std::vector<VordaData> tallies;

 private:
  void Hear(const VordaFrame& frame);

  VordaWire& wire_;
  uint8_t address_;
  std::deque<VordaData> requests_;
};

}  // namespace zor::test
