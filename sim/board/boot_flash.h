// The boot flash on the controller's bus, kept in flash.bin. A new one is as the factory leaves it.
#pragma once

#include <optional>

#include "sim/board/controller.h"
#include "sim/board/flash_chips.h"

namespace zor::sim {

class BootFlash : public Device, BusTarget {
 public:
  explicit BootFlash(Controller& controller);

  FlashChips& chips() { return *chips_; }
  // Swaps the chips for new ones of another kind, no larger than the usual ones.
  void Replace(const FlashPart& part);

  void Reset() override;

 private:
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, unsigned size, uint32_t value) override;

  Controller& controller_;
  std::span<uint8_t> image_;
  std::optional<FlashChips> chips_;
  uint32_t window_size_ = 0;
};

}  // namespace zor::sim
