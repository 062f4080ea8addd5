#pragma once

#include "sim/board/controller.h"
#include "sim/board/parallel_ports.h"

namespace zor::sim {

// The external watchdog: it resets the board unless its pin is strobed in time.
class Watchdog : public Device {
 public:
  static constexpr Time kTimeout = 2s;

  explicit Watchdog(Controller& controller)
      : expiry_(controller.scheduler(), [&controller] { controller.Reset(); }) {
    controller.device<ParallelPorts>().c.OnOutputChange(kStrobePin,
                                                        [this](uint32_t, uint32_t) { Reset(); });
  }

  void Reset() override { expiry_.StartAfter(kTimeout); }
  void PowerOff() override { expiry_.Cancel(); }

 private:
  static constexpr uint32_t kStrobePin = 0x2000000;

  Timer expiry_;
};

}  // namespace zor::sim
