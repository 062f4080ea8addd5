/*
 * Gathers the devices' levels in one 64-bit word and asserts the processor's interrupt line while
 * a pending source is also set in the mask.
 */
#pragma once

#include "sim/board/controller.h"

namespace zor::sim {

// The 64 interrupt sources. A pending bit follows its device's level; nothing is latched here.
class InterruptController : public Device, BusTarget {
 public:
  static constexpr int kIrq0 = 16;
  static constexpr int kFcc1 = 32;
  static constexpr int kScc1 = 40;

  explicit InterruptController(Controller& controller);

  // `source` must be 0 to 63. Source 0 is the top bit; kIrq0, 16, is bit 47, which is 0x8000 in
  // the high word.
  void SetLevel(int source, bool asserted) {
    const uint64_t bit = uint64_t{1} << (63 - source);
    pending_ = asserted ? pending_ | bit : pending_ & ~bit;
    DriveLine();
  }

  void Reset() override;

 private:
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, unsigned size, uint32_t value) override;
  void DriveLine() { processor_.SetInterruptLine((pending_ & mask_) != 0); }

  Processor& processor_;
  uint64_t pending_ = 0;
  uint64_t mask_ = 0;
};

}  // namespace zor::sim
