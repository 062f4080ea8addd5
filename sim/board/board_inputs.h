// What a person can press or set on a controller card, other than the FPGA's DIP switches, and the
// strap that tells the card its position.
#pragma once

#include "sim/board/controller.h"
#include "sim/board/parallel_ports.h"

namespace zor::sim {

class BoardInputs : public Device {
 public:
  // Each pulls its pin of port C low.
  enum Input : uint32_t {
    kClearJumper = 0x8,
    kNameButton = 0x80,
    kAddressButton = 0x100,
    kControlButton = 0x200,
    kResetButton = 0x10000,
  };

  explicit BoardInputs(Controller& controller) : ports_(controller.device<ParallelPorts>()) {
    constexpr uint32_t kPositionStrap = 0x01000000;
    ports_.a.SetInput(kPositionStrap, controller.position() != Position::kTop);
    // These share their pins with the serial ports' line-standard outputs.
    ports_.c.AlwaysReadInput(kNameButton | kAddressButton | kControlButton);
  }

  // Holds a button down or fits the jumper, until it is undone. Resets change nothing.
  void Set(Input input, bool active) { ports_.c.SetInput(input, !active); }

 private:
  ParallelPorts& ports_;
};

}  // namespace zor::sim
