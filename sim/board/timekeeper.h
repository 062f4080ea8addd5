#pragma once

#include "sim/board/controller.h"

namespace zor::sim {

// The battery-backed 32 KB NVRAM whose last eight bytes are a clock, kept in nvram.bin. The clock
// counts virtual time, also while the controller is off; a new one starts at 2026-01-01.
class Timekeeper : public Device, BusTarget {
 public:
  explicit Timekeeper(Controller& controller);

  std::span<uint8_t> bytes() const { return bytes_; }

  void Reset() override { revision_ = controller_.revision(); }

 private:
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, unsigned size, uint32_t value) override;
  uint8_t& Cell(uint32_t offset) const;
  void Tick();

  Controller& controller_;
  std::span<uint8_t> bytes_;
  Timer second_;
  char revision_ = 0;
};

}  // namespace zor::sim
