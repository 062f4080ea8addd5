/*
 * Carries out the bus-level commands shared by both flash drivers. Identification finds which byte
 * lanes the chips use and how large the pair is; later commands and status checks depend on that
 * lane mask. A command switches what the chips return on reads, so the operations that change mode
 * end, here or in their callers, with read_array(). Reads and mode changes also drop cached words,
 * because the same address can return codes, status or contents.
 */
#include "board/flash/intel_flash.h"

#include "board/flash/flash.h"
#include "kernel/console.h"
#include "kernel/timer.h"

namespace zor {

BusAddress flash_window_base;

namespace {

// Multiplying by this copies a byte into all four lanes: 0x70 becomes 0x70707070.
constexpr uint32_t kEveryByte = 0x01010101;
constexpr uint32_t kBothChips = 0x00010001;
constexpr uint32_t kAllOnes = 0xffffffff;
constexpr uint32_t kReadyBits = 0x80 * kEveryByte;
// Bit 0 of each status byte is left out of the check.
constexpr uint32_t kCheckedStatusBits = 0xfe * kEveryByte;
constexpr uint32_t kLowLanes = 0x00ff00ff;

// The bits of a bus word that carry each chip's commands and status.
uint32_t flash_lane_mask = kAllOnes;
// Zero also means that the chips are not identified yet.
uint32_t flash_device_size;

// Swaps the bytes within each 16-bit half: 0x88c388c3 becomes 0xc388c388.
constexpr uint32_t SwapLanes(uint32_t word) {
  return (word & kLowLanes) << 8 | (word >> 8 & kLowLanes);
}

template <typename Pause>
uint32_t PollUntilReady(uint32_t offset, Pause pause) {
  const uint32_t ready = intel_ready_status();
  for (;;) {
    const uint32_t status = intel_read(offset);
    // Compares with the whole mask, since one chip can finish before the other.
    if ((status & ready) == ready) return status;
    pause();
  }
}

}  // namespace

const FlashPart* intel_identify(std::span<const FlashPart> parts) {
  // The lane mask is still all ones on the first probe, so the command reaches the chips with
  // either byte order.
  intel_command(0, FlashCommand::kReadIdentifier);
  const uint32_t maker = intel_read(0);
  const uint32_t device = intel_read(kFlashWordSize);
  for (const FlashPart& part : parts) {
    const uint32_t part_maker = part.maker * kBothChips;
    const uint32_t part_device = part.device * kBothChips;
    if (maker == part_maker && device == part_device) {
      flash_lane_mask = kLowLanes;
    } else if (maker == SwapLanes(part_maker) && device == SwapLanes(part_device)) {
      flash_lane_mask = SwapLanes(kLowLanes);
    } else {
      continue;
    }
    flash_device_size = part.pair_size;
    return &part;
  }
  return nullptr;
}

uint32_t intel_device_size() { return flash_device_size; }

bool intel_check_identified() {
  if (flash_device_size == 0) puts("flash accessed before inited");
  return flash_device_size != 0;
}

void intel_command(uint32_t offset, FlashCommand command) {
  intel_write(offset, (static_cast<uint32_t>(command) * kEveryByte) & flash_lane_mask);
}

void intel_write(uint32_t offset, uint32_t word) { bus_write32(intel_phys_addr(offset), word); }

uint32_t intel_read(uint32_t offset) {
  intel_forget_cached(offset, kFlashWordSize);
  return bus_read32(intel_phys_addr(offset));
}

void read_array(uint32_t offset) {
  // All ones puts 0xff on each lane, so no lane mask is needed.
  intel_write(offset, kAllOnes);
  intel_forget_cached(offset, kFlashWordSize);
}

void intel_forget_cached(uint32_t offset, uint32_t length) {
  cpu_flush_data_cache(intel_phys_addr(offset), length);
}

uint32_t wait_for_idle(uint32_t offset) { return PollUntilReady(offset, cpu_relax); }

uint32_t intel_ready_status() { return flash_lane_mask & kReadyBits; }

bool intel_status_ok(uint32_t status) {
  // On the low lanes 0x00800080 passes, while 0x00900080 fails because one chip reports an error
  // bit.
  return (status & flash_lane_mask & kCheckedStatusBits) == intel_ready_status();
}

uint32_t intel_data_word(uint32_t word_offset, uint32_t offset, std::span<const uint8_t> data) {
  uint32_t word = 0;
  for (uint32_t at = word_offset; at < word_offset + kFlashWordSize; ++at) {
    // The first test keeps the unsigned subtraction from wrapping. Bytes 0x12, 0x34 at 0x1001 give
    // 0xff1234ff for the word at 0x1000.
    const bool covered = at >= offset && at - offset < data.size();
    word = word << 8 | (covered ? data[at - offset] : 0xff);
  }
  return word;
}

uint32_t intel_region_start(uint32_t) { return 0; }

uint32_t intel_region_size(uint32_t) { return flash_device_size; }

uint32_t intel_erase_block(uint32_t block) {
  if (!intel_check_identified()) return 0;
  intel_command(block, FlashCommand::kClearStatus);
  intel_command(block, FlashCommand::kBlockErase);
  intel_command(block, FlashCommand::kConfirm);
  // An erase takes the best part of a second: spinning would stop the main loop for that long.
  const uint32_t status = PollUntilReady(block, [] { kthread_sleep_ms(1); });
  read_array(block);
  // read_array() drops one word; the rest of the block may still be cached with its old contents.
  // The size comes from the selected driver, and `block` must be the block's start.
  intel_forget_cached(block, flash_block_size(block));
  return status;
}

BusAddress intel_map(uint32_t offset, uint32_t) { return intel_phys_addr(offset); }

void intel_unmap(BusAddress, uint32_t) {}

int intel_lock_status(uint32_t block) {
  intel_command(block, FlashCommand::kReadIdentifier);
  const uint32_t lock_word = intel_read(block + kFlashLockWord);
  read_array(block);
  // The word holds both chips' answers, so a lock in either one counts.
  return lock_word != 0;
}

}  // namespace zor
