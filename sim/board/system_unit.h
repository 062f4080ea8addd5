#pragma once

#include <array>

#include "sim/board/controller.h"

namespace zor::sim {

// The processor's system interface: where its internal block lies, the clock registers, and the
// chip selects through which devices appear on the bus.
class SystemUnit : public Device {
 public:
  explicit SystemUnit(Controller& controller);

  // `target` appears wherever the firmware programs chip select `bank`, whose base and option
  // registers are at 0x10100 + 8 x bank.
  void AttachChipSelect(int bank, BusTarget& target);

  // Whether the boot loader leaves the registers at 0xf0000000 and gives flash the small window.
  bool is_early_board() const;

  void Reset() override;

 private:
  void PlaceInternalBlock(uint32_t base);
  void Decode(int bank);

  Controller& controller_;
  std::array<BusTarget*, 12> banks_{};
};

}  // namespace zor::sim
