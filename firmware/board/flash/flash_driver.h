// What the flash layer needs of a chip driver, and the two drivers. The flash is a pair of 16-bit
// chips side by side on the 32-bit bus.
#pragma once

#include <cstdint>
#include <span>

#include "arch/cpu.h"

namespace zor {

struct flash_driver_t {
  // Returns 0 if it found its chips, having protected them and recorded their areas; else -1.
  int (*identify)();
  uint32_t (*size)();
  uint32_t (*block_start)(uint32_t offset);
  uint32_t (*block_size)(uint32_t offset);
  uint32_t (*region_start)(uint32_t offset);
  uint32_t (*region_size)(uint32_t offset);
  int (*unlock)(uint32_t block);
  uint32_t (*erase)(uint32_t block);                                    // returns the status word
  uint32_t (*program)(uint32_t offset, std::span<const uint8_t> data);  // returns the status word
  int (*lock)(uint32_t block);
  BusAddress (*map)(uint32_t offset, uint32_t length);
  void (*unmap)(BusAddress address, uint32_t length);
  int (*lock_status)(uint32_t block);           // optional
  int (*unique_id)(std::span<uint8_t> buffer);  // optional
};

// Parts with 16 KB parameter blocks, programmed a word at a time.
extern const flash_driver_t kC3FlashDriver;
// Parts with 64 KB parameter blocks and a write buffer.
extern const flash_driver_t kP3xFlashDriver;

}  // namespace zor
