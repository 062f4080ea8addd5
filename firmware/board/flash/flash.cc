/*
 * Passes flash operations to the one chip driver that recognises the fitted chips, and keeps the
 * table of areas. flash_init() sets the window and tries the drivers in turn; the one that matches
 * calls back into flash_add_area() before it is selected. Later calls go through the selected
 * driver's table, while area look-ups need just the recorded list. Without a driver, calls give a
 * neutral result instead of touching the bus.
 */
#include "board/flash/flash.h"

#include <array>

#include "board/flash/flash_driver.h"
#include "board/flash/intel_flash.h"
#include "kernel/console.h"

namespace zor {
namespace {

constexpr const flash_driver_t* FLASH_DRIVERS[] = {&kC3FlashDriver, &kP3xFlashDriver};

struct FlashArea {
  FlashAreaType type;
  uint32_t offset;
  uint32_t size;
};

// Set before probing, so a failed search is not repeated either.
bool initialised;
const flash_driver_t* driver;
// Just the first `area_count` entries are valid.
std::array<FlashArea, 8> areas;
size_t area_count;

// `n` counts down on entries of the right type alone: for n = 1 the first match lowers it to 0 and
// the second is returned.
const FlashArea* FindArea(FlashAreaType type, int n) {
  for (const FlashArea& area : std::span(areas).first(area_count)) {
    if (area.type == type && n-- == 0) return &area;
  }
  return nullptr;
}

}  // namespace

void flash_init(BusAddress window) {
  if (initialised) return;
  initialised = true;
  puts("flash_init");
  // Must precede identify(), whose bus accesses add this base to their offsets.
  flash_window_base = window;
  for (const flash_driver_t* candidate : FLASH_DRIVERS) {
    if (candidate->identify() == 0) {
      // Set after identify() returns, so during its set-up a driver gets 0 from flash_size() and
      // flash_block_size().
      driver = candidate;
      return;
    }
  }
  puts("warning: no flash driver found");
}

uint32_t flash_size() { return driver ? driver->size() : 0; }
uint32_t flash_block_start(uint32_t offset) { return driver ? driver->block_start(offset) : 0; }
uint32_t flash_block_size(uint32_t offset) { return driver ? driver->block_size(offset) : 0; }
uint32_t flash_region_start(uint32_t offset) { return driver ? driver->region_start(offset) : 0; }
uint32_t flash_region_size(uint32_t offset) { return driver ? driver->region_size(offset) : 0; }
int flash_unlock(uint32_t block) { return driver ? driver->unlock(block) : 0; }
int flash_lock(uint32_t block) { return driver ? driver->lock(block) : 0; }
// The 0 given without a driver lacks the ready bits, so flash_status_ok() rejects it.
uint32_t flash_erase_block(uint32_t block) { return driver ? driver->erase(block) : 0; }

int flash_lock_status(uint32_t block) {
  if (!driver) return -1;
  return driver->lock_status ? driver->lock_status(block) : 0;
}

uint32_t flash_program(uint32_t offset, std::span<const uint8_t> data) {
  return driver ? driver->program(offset, data) : 0;
}

uint32_t flash_program_byte(uint32_t offset, uint8_t byte) {
  return flash_program(offset, {&byte, 1});
}

// Needs no entry in the driver table, as both drivers return status words in the same form.
bool flash_status_ok(uint32_t status) { return intel_status_ok(status); }

BusAddress flash_map(uint32_t offset, uint32_t length) {
  return driver ? driver->map(offset, length) : BusAddress{};
}

void flash_unmap(BusAddress address, uint32_t length) {
  if (driver) driver->unmap(address, length);
}

int flash_unique_id(std::span<uint8_t> buffer) {
  return driver && driver->unique_id ? driver->unique_id(buffer) : -1;
}

uint32_t flash_add_area(FlashAreaType type, uint32_t offset, uint32_t size) {
  // When the table is full the area is not recorded, but the returned offset still advances.
  if (area_count < areas.size()) areas[area_count++] = {type, offset, size};
  return offset + size;
}

int32_t flash_area_offset(FlashAreaType type, int n) {
  const FlashArea* area = FindArea(type, n);
  return area ? static_cast<int32_t>(area->offset) : -1;
}

uint32_t flash_area_size(FlashAreaType type, int n) {
  const FlashArea* area = FindArea(type, n);
  return area ? area->size : 0;
}

int32_t flash_boot_offset() {
  const int32_t offset = flash_area_offset(FLASH_AREA_BOOT, 0);
  // Both drivers put the boot area at 0, which prints nothing; a missing area gives -1 and shows
  // as ffffffff.
  if (offset != 0) printf("%s: old=%x, new=%x\n", __func__, 0u, static_cast<unsigned>(offset));
  return offset;
}

uint32_t flash_boot_size() { return flash_area_size(FLASH_AREA_BOOT, 0); }
int32_t flash_nv_offset() { return flash_area_offset(FLASH_AREA_NV, 0); }
uint32_t flash_nv_size() { return flash_area_size(FLASH_AREA_NV, 0); }
int32_t flash_comp_offset() { return flash_area_offset(FLASH_AREA_COMP, 0); }
uint32_t flash_comp_size() { return flash_area_size(FLASH_AREA_COMP, 0); }

}  // namespace zor
