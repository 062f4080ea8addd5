// The command set that the c3 and p3x drivers share. Private to board/flash.
#pragma once

#include <cstdint>
#include <span>

#include "arch/cpu.h"

namespace zor {

enum class FlashCommand : uint8_t {
  kLock = 0x01,
  kBlockErase = 0x20,
  kLockDown = 0x2f,
  kProgramWord = 0x40,
  kClearStatus = 0x50,
  kLockSetup = 0x60,
  kReadStatus = 0x70,
  kReadIdentifier = 0x90,
  kCfiQuery = 0x98,
  kConfirm = 0xd0,
  kUnlock = 0xd0,
  kWriteToBuffer = 0xe8,
};

inline constexpr uint32_t kFlashWordSize = 4;
// In identifier mode, the word of a block that is non-zero while the block is locked.
inline constexpr uint32_t kFlashLockWord = 2 * kFlashWordSize;

// A kind of chip, by the codes that one chip returns in identifier mode. Each is also recognised
// on a board that swaps the two bytes of each chip.
struct FlashPart {
  uint16_t maker;
  uint16_t device;
  uint32_t pair_size;
  void (*fix_up)();  // optional; runs in identifier mode
};

extern BusAddress flash_window_base;

inline BusAddress intel_phys_addr(uint32_t offset) { return flash_window_base + offset; }

// Reads the chips' codes and leaves them in identifier mode. If they are one of `parts`, takes
// over its size and byte lanes and returns it; else returns null.
const FlashPart* intel_identify(std::span<const FlashPart> parts);

// The size of the chip pair; 0 until it is identified.
uint32_t intel_device_size();
// Complains and returns false if the chips have not been identified.
bool intel_check_identified();

// Gives both chips a command.
void intel_command(uint32_t offset, FlashCommand command);
void intel_write(uint32_t offset, uint32_t word);
// Reads a word from the chips themselves, not from the data cache.
uint32_t intel_read(uint32_t offset);
// Returns the chips to reading their contents.
void read_array(uint32_t offset);
// Drops what the data cache holds of a range whose contents have changed.
void intel_forget_cached(uint32_t offset, uint32_t length);

// Polls, without a time-out, until both chips have finished programming. Returns their status.
uint32_t wait_for_idle(uint32_t offset);
// The status of two ready chips without errors.
uint32_t intel_ready_status();
bool intel_status_ok(uint32_t status);

// The bus word at `word_offset` for programming `data` at `offset`. Bytes that `data` does not
// cover are 0xFF, which leaves the flash as it is.
uint32_t intel_data_word(uint32_t word_offset, uint32_t offset, std::span<const uint8_t> data);

// Operations that are the same in both driver tables.
uint32_t intel_region_start(uint32_t offset);
uint32_t intel_region_size(uint32_t offset);
uint32_t intel_erase_block(uint32_t block);
BusAddress intel_map(uint32_t offset, uint32_t length);
void intel_unmap(BusAddress address, uint32_t length);
int intel_lock_status(uint32_t block);

}  // namespace zor
