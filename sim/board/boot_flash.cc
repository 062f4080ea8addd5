/*
 * Bus reads and writes are passed to a chip model that works on the bytes of the flash image,
 * together with the scheduler's current time. Reset places the window, so the flash is not on the
 * bus before the first one.
 */
#include "sim/board/boot_flash.h"

#include "sim/board/factory_flash.h"
#include "sim/board/system_unit.h"

namespace zor::sim {

BootFlash::BootFlash(Controller& controller)
    : controller_(controller),
      image_(controller.Image(
          "flash.bin", kP3xFlash.size,
          [&](std::span<uint8_t> bytes) { WriteFactoryFlash(bytes, kP3xFlash, controller); })),
      chips_(std::in_place, kP3xFlash, image_) {}

void BootFlash::Replace(const FlashPart& part) {
  WriteFactoryFlash(image_.first(part.size), part, controller_);
  chips_.emplace(part, image_.first(part.size));
}

// The boot loader gives the flash a window that ends at the top of the address space.
void BootFlash::Reset() {
  chips_->Reset();
  const uint32_t size = controller_.device<SystemUnit>().is_early_board() ? 0x2000000 : 0x10000000;
  // The mapping is touched only when the board's kind has changed since the last reset.
  if (size == window_size_) return;
  window_size_ = size;
  controller_.bus().Unmap(*this);
  // Unsigned negation gives the base: a size of 0x2000000 maps from 0xfe000000.
  controller_.bus().Map(-size, size, *this);
}

uint32_t BootFlash::Read(uint32_t offset, unsigned size) {
  const uint32_t word = chips_->Read(offset, controller_.scheduler().now());
  // Picks the addressed bytes, counted from the top: one byte at offset 1 of 0x11223344 gives
  // 0x22.
  return word << 8 * (offset % 4) >> 8 * (4 - size);
}

void BootFlash::Write(uint32_t offset, unsigned, uint32_t value) {
  chips_->Write(offset, value, controller_.scheduler().now());
}

}  // namespace zor::sim
