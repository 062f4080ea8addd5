#pragma once

#include <array>
#include <functional>
#include <vector>

#include "sim/board/controller.h"

namespace zor::sim {

// The 32 pins of one parallel port. A pin that nothing drives is pulled high.
class ParallelPort : public BusTarget {
 public:
  // Sets the level that the outside gives to `pins`; it is read while they are inputs, and it
  // outlasts resets.
  void SetInput(uint32_t pins, bool high) { inputs_ = high ? inputs_ | pins : inputs_ & ~pins; }
  // These pins read their outside level even while the firmware drives them, as a button does that
  // shares its pin with an output.
  void AlwaysReadInput(uint32_t pins) { always_input_ |= pins; }

  // The levels that the processor drives; high for its inputs.
  uint32_t outputs() const { return latch_ | ~direction_; }
  uint32_t direction() const { return direction_; }
  // `listener` gets outputs() and the bits that changed, whenever one of `pins` is among them.
  void OnOutputChange(uint32_t pins,
                      std::function<void(uint32_t levels, uint32_t changed)> listener);

  void Reset();
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, unsigned size, uint32_t value) override;

 private:
  struct Listener {
    uint32_t pins;
    std::function<void(uint32_t, uint32_t)> notify;
  };

  uint32_t direction_ = 0;
  std::array<uint32_t, 3> modes_{};  // Assignment, special options and open drain: only stored.
  uint32_t latch_ = 0;
  uint32_t inputs_ = UINT32_MAX;
  uint32_t always_input_ = 0;
  std::vector<Listener> listeners_;
};

class ParallelPorts : public Device {
 public:
  explicit ParallelPorts(Controller& controller);
  void Reset() override;

  ParallelPort a, b, c, d;
};

}  // namespace zor::sim
