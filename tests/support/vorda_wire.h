// The far end of a Vorda port, on which the rig's masters, panels and devices are built. It cuts
// and sums frames by itself, and shares nothing with the firmware's framers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/rig.h"

namespace zor::test {

struct VordaFrame {
  // The frame on the wire: FA without data, FB with four bytes, FD with any other number.
  // `start` asks for another form, and must suit the data.
  std::vector<uint8_t> Encode(uint8_t start = 0) const;

  bool operator==(const VordaFrame&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const VordaFrame& frame);

  uint8_t command = 0;
  uint8_t address = 0;
  std::vector<uint8_t> data = {};
};

class VordaWire : Pinned {
 public:
  using Listener = std::function<void(const VordaFrame&)>;

  // `port` is "V1" to "V4".
  VordaWire(Rig& rig, const std::string& port, Position position = Position::kTop);

  // `listener` gets each frame of the controller as its last byte arrives, and may send. There can
  // be several, as there are devices on a line; each must live as long as the rack runs.
  void OnFrame(Listener listener) { listeners_.push_back(std::move(listener)); }

  // The bytes cross the line at its rate.
  void Send(const VordaFrame& frame) { SendBytes(frame.Encode()); }
  void SendBytes(const std::vector<uint8_t>& bytes) { port_.Send(bytes); }

  // Runs the rack until all that was sent has crossed the line.
  void Drain();

  // The bytes from the controller that were part of no sound frame.
  size_t bad_bytes() const { return bad_bytes_; }
  Rig& rig() const { return rig_; }

 private:
  void Receive(uint8_t byte);

  Rig& rig_;
  sim::SerialPort& port_;
  std::vector<uint8_t> partial_;
  size_t bad_bytes_ = 0;
  std::vector<Listener> listeners_;
  std::shared_ptr<VordaWire*> self_ = std::make_shared<VordaWire*>(this);  // The port outlives it.
};

}  // namespace zor::test
