// The battery-backed SRAM of 0x20000 16-bit words, wired to the bus as the board's revision has
// it. It is kept in sram.bin, high bytes first; a new one holds zeros.
#pragma once

#include "base/byte_order.h"
#include "sim/board/controller.h"

namespace zor::sim {

class BatterySram : public Device, BusTarget {
 public:
  static constexpr uint32_t kWords = 0x20000;

  explicit BatterySram(Controller& controller);

  uint16_t word(uint32_t index) const { return LoadBe16(&bytes_[2 * (index % kWords)]); }
  void set_word(uint32_t index, uint16_t value) { StoreBe16(&bytes_[2 * (index % kWords)], value); }

  void Reset() override { revision_ = controller_.revision(); }

 private:
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, unsigned size, uint32_t value) override;

  Controller& controller_;
  std::span<uint8_t> bytes_;
  char revision_ = 0;
};

}  // namespace zor::sim
