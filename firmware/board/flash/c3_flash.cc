/*
 * Drives flash chip pairs whose first 128 KB is split into 16 KB blocks, the rest into 128 KB
 * ones. Identification leads straight on to locking the blocks and recording the areas, and the
 * table at the end gives the operations to the flash layer. Locking and programming leave the
 * chips answering with status, so their callers finish with read_array(). The device size and byte
 * lanes live in the shared Intel command code.
 */
#include "board/flash/flash.h"
#include "board/flash/flash_driver.h"
#include "board/flash/intel_flash.h"
#include "kernel/console.h"

namespace zor {
namespace {

constexpr uint32_t kParameterBlockSize = 0x4000;
constexpr uint32_t kMainBlockSize = 0x20000;
constexpr uint32_t kBootAreaSize = 0x10000;
constexpr uint32_t kNvAreaSize = 0x8000;
constexpr uint32_t kUnlockedTailSize = 0x100000;

// These parts start up divided into partitions; make them one.
void sharp_attach() {
  constexpr uint32_t kConfigurationWord = 6 * kFlashWordSize;
  // Clears bits 8 to 10 of each chip's 16-bit half and keeps the other bits as read.
  constexpr uint32_t kWithoutPartitions = 0xf8fff8ff;
  constexpr uint32_t kSetConfiguration = 0x04040404;
  // The new configuration travels on the address lines.
  const uint32_t offset = kFlashWordSize * (intel_read(kConfigurationWord) & kWithoutPartitions);
  intel_command(offset, FlashCommand::kLockSetup);
  intel_write(offset, kSetConfiguration);
  intel_command(0, FlashCommand::kReadIdentifier);
}

constexpr FlashPart C3_ID_TABLE[] = {
    {0x0089, 0x88c1, 0x00200000, nullptr},      {0x0089, 0x88c3, 0x00400000, nullptr},
    {0x0089, 0x88c5, 0x00800000, nullptr},      {0x0089, 0x88cd, 0x01000000, nullptr},
    {0x00b0, 0x00b3, 0x01000000, sharp_attach}, {0x0020, 0x8849, 0x01000000, nullptr},
};

uint32_t c3_block_size(uint32_t offset) {
  return offset < kMainBlockSize ? kParameterBlockSize : kMainBlockSize;
}

// Masking works because both sizes are powers of two: 0x5234 gives 0x4000, and 0x3abcd gives
// 0x20000.
uint32_t c3_block_start(uint32_t offset) { return offset & ~(c3_block_size(offset) - 1); }

// The setup command must come directly before the lock command that it introduces. The chips are
// left in status mode.
void c3_lock_block(uint32_t block, FlashCommand command) {
  intel_command(block, FlashCommand::kReadStatus);
  intel_command(block, FlashCommand::kLockSetup);
  intel_command(block, command);
  intel_command(block, FlashCommand::kReadStatus);
}

int c3_unlock(uint32_t block) {
  c3_lock_block(block, FlashCommand::kUnlock);
  read_array(block);
  return 0;
}

int c3_lock(uint32_t block) {
  c3_lock_block(block, FlashCommand::kLock);
  read_array(block);
  return 0;
}

// The step is looked up afresh for each block, so a range may cross from small to large blocks.
// `begin` must be the start of a block; `end` is exclusive.
void LockBlocks(uint32_t begin, uint32_t end, FlashCommand command) {
  for (uint32_t block = begin; block < end; block += c3_block_size(block)) {
    c3_lock_block(block, command);
  }
}

int intel_c3_attach() {
  puts("c3 type flash identified");
  LockBlocks(0, kBootAreaSize, FlashCommand::kLockDown);
  puts("boot area locked down");
  LockBlocks(kBootAreaSize, kMainBlockSize, FlashCommand::kLock);
  puts("low nv area locked");
  // The last 1 MB stays out of this range: on a 2 MB pair it locks 0x20000 up to 0x100000.
  LockBlocks(kMainBlockSize, intel_device_size() - kUnlockedTailSize, FlashCommand::kLock);
  puts("high nv area locked");
  read_array(0);

  // Each call returns the start of the next area, so their order fixes the layout: 0, 0x10000,
  // 0x18000 and 0x20000.
  uint32_t next = flash_add_area(FLASH_AREA_BOOT, 0, kBootAreaSize);
  next = flash_add_area(FLASH_AREA_NV, next, kNvAreaSize);
  next = flash_add_area(FLASH_AREA_NV2, next, kNvAreaSize);
  flash_add_area(FLASH_AREA_COMP, next, intel_device_size() - next);
  puts("flash init done");
  return 0;
}

int c3_identify() {
  if (intel_device_size() == 0) {
    const FlashPart* part = intel_identify(C3_ID_TABLE);
    if (!part) return -1;
    if (part->fix_up) part->fix_up();
  }
  return intel_c3_attach();
}

uint32_t program_word(uint32_t offset, uint32_t word) {
  // Error bits stay set in the chips until cleared, so an old failure would otherwise be taken for
  // this word's.
  intel_command(offset, FlashCommand::kClearStatus);
  intel_command(offset, FlashCommand::kProgramWord);
  intel_write(offset, word);
  return wait_for_idle(offset);
}

uint32_t intel_program_block(uint32_t offset, std::span<const uint8_t> data) {
  if (!intel_check_identified()) return 0;
  uint32_t status = intel_ready_status();
  // With no data the loop might not run, and read_array() below would then address the word before
  // the range.
  if (data.empty()) return status;

  const uint32_t first = offset & ~(kFlashWordSize - 1);
  uint32_t word = first;
  // Stops at the first failed word. Five bytes at 0x1001 take the words 0x1000 and 0x1004.
  for (; word < offset + data.size() && intel_status_ok(status); word += kFlashWordSize) {
    status = program_word(word, intel_data_word(word, offset, data));
  }
  read_array(word - kFlashWordSize);
  intel_forget_cached(first, word - first);
  return status;
}

}  // namespace

const flash_driver_t kC3FlashDriver = {
    .identify = c3_identify,
    .size = intel_device_size,
    .block_start = c3_block_start,
    .block_size = c3_block_size,
    .region_start = intel_region_start,
    .region_size = intel_region_size,
    .unlock = c3_unlock,
    .erase = intel_erase_block,
    .program = intel_program_block,
    .lock = c3_lock,
    .map = intel_map,
    .unmap = intel_unmap,
    .lock_status = intel_lock_status,
    .unique_id = nullptr,
};

}  // namespace zor
