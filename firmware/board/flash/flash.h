// The flash layer: picks the driver for the fitted chips and knows the areas of the device.
// Offsets are bytes from the start of the device. There is no lock: after start-up everything goes
// through the boot-flash files (storage/boot_flash.h), which have one.
#pragma once

#include <cstdint>
#include <span>

#include "arch/cpu.h"

namespace zor {

enum FlashAreaType : uint32_t {
  FLASH_AREA_BOOT = 1,
  FLASH_AREA_NV = 2,
  FLASH_AREA_NV2 = 3,
  FLASH_AREA_COMP = 5,  // the compressed image and its directory
};

// Identifies the chips behind `window` and protects them. Later calls do nothing. Without a
// driver the device has size 0 and no areas.
void flash_init(BusAddress window);

uint32_t flash_size();
uint32_t flash_block_start(uint32_t offset);
uint32_t flash_block_size(uint32_t offset);
uint32_t flash_region_start(uint32_t offset);
uint32_t flash_region_size(uint32_t offset);

// Both return 0.
int flash_unlock(uint32_t block);
int flash_lock(uint32_t block);
// Returns 1 if the block is locked, 0 if not, -1 without a driver.
int flash_lock_status(uint32_t block);

// These need the block unlocked, and return the chips' status word for flash_status_ok().
uint32_t flash_erase_block(uint32_t block);
uint32_t flash_program(uint32_t offset, std::span<const uint8_t> data);
uint32_t flash_program_byte(uint32_t offset, uint8_t byte);
bool flash_status_ok(uint32_t status);

// The bus address at which `length` bytes from `offset` can be read; 0 without a driver.
BusAddress flash_map(uint32_t offset, uint32_t length);
void flash_unmap(BusAddress address, uint32_t length);

// Copies up to 16 bytes of the factory serial number. Returns their count, or -1 if there is none.
int flash_unique_id(std::span<uint8_t> buffer);

// For the drivers' set-up. Returns offset + size, where the next area starts.
uint32_t flash_add_area(FlashAreaType type, uint32_t offset, uint32_t size);

// The offset (or -1) and the size (or 0) of the n-th area of a type.
int32_t flash_area_offset(FlashAreaType type, int n);
uint32_t flash_area_size(FlashAreaType type, int n);
int32_t flash_boot_offset();
uint32_t flash_boot_size();
int32_t flash_nv_offset();
uint32_t flash_nv_size();
int32_t flash_comp_offset();
uint32_t flash_comp_size();

}  // namespace zor
