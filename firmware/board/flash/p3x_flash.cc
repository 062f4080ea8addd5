/*
 * Drives flash chip pairs that program through a write buffer. Identification reads the buffer
 * size from the chips, then set-up locks the whole device and records its areas. Programming cuts
 * the data at multiples of that buffer size and sends one piece per cycle, stopping at the first
 * error. Lock changes run in a critical section and leave the chips out of array mode, so callers
 * follow them with read_array().
 */
#include <algorithm>
#include <array>

#include "base/byte_order.h"
#include "board/flash/flash.h"
#include "board/flash/flash_driver.h"
#include "board/flash/intel_flash.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"

namespace zor {
namespace {

constexpr uint32_t kParameterBlockSize = 0x10000;
constexpr uint32_t kMainBlockSize = 0x40000;
constexpr uint32_t kBootAreaSize = 0x20000;
constexpr uint32_t kNvAreaSize = 0x20000;
// This is 64 bytes for each of the two chips.
constexpr uint32_t kDefaultBufferSize = 128;

constexpr FlashPart P3X_ID_TABLE[] = {
    {0x0089, 0x8820, 0x01000000, nullptr},
    {0x0089, 0x881a, 0x01000000, nullptr},
    {0x0089, 0x881b, 0x02000000, nullptr},
    {0x0089, 0x891c, 0x04000000, nullptr},
};

// The write buffers of both chips together, in bytes.
uint32_t flash_buffer_size = kDefaultBufferSize;

// The first 256 KB holds four 64 KB blocks; from 0x40000 on, blocks are 256 KB.
uint32_t p3x_block_size(uint32_t offset) {
  return offset < kMainBlockSize ? kParameterBlockSize : kMainBlockSize;
}

// For example, 0x2abcd gives 0x20000 and 0x5abcd gives 0x40000.
uint32_t p3x_block_start(uint32_t offset) { return offset & ~(p3x_block_size(offset) - 1); }

void p3x_lock_block(uint32_t block, FlashCommand command) {
  // The chips can miss the change unless the lock word is read just before it, without a pause.
  CriticalSection critical;
  intel_command(block, FlashCommand::kReadIdentifier);
  intel_read(block + kFlashLockWord);
  intel_command(block, FlashCommand::kLockSetup);
  intel_command(block, command);
}

int p3x_unlock(uint32_t block) {
  p3x_lock_block(block, FlashCommand::kUnlock);
  read_array(block);
  return 0;
}

int p3x_lock(uint32_t block) {
  p3x_lock_block(block, FlashCommand::kLock);
  read_array(block);
  return 0;
}

// Falls back to the default size unless both chips give the same answers, the signature reads QRY
// and the size is in range. The chips are left in query mode, which the lock commands in
// p3x_setup() then end.
uint32_t QueryBufferSize() {
  constexpr size_t kSignature = 0x10;
  constexpr size_t kBufferSizeLog2 = 0x2a;
  constexpr uint8_t kLargestLog2 = 15;  // a buffer lies within the smallest block

  std::array<uint8_t, 45> cfi;
  bool chips_agree = true;
  intel_command(0, FlashCommand::kCfiQuery);
  for (uint32_t i = 0; i < cfi.size(); ++i) {
    const uint32_t word = intel_read(i * kFlashWordSize);
    cfi[i] = static_cast<uint8_t>(word);
    // Each chip answers in its own half of the word, so the two low bytes are compared.
    chips_agree = chips_agree && cfi[i] == static_cast<uint8_t>(word >> 16);
  }
  intel_forget_cached(0, cfi.size() * kFlashWordSize);

  const uint8_t log2 = cfi[kBufferSizeLog2];
  if (chips_agree && cfi[kSignature] == 'Q' && cfi[kSignature + 1] == 'R' &&
      cfi[kSignature + 2] == 'Y' && log2 >= 1 && log2 <= kLargestLog2) {
    // The value is the logarithm for one chip, and the pair holds twice that: 6 gives 128 bytes,
    // and the limit of 15 gives 64 KB, one parameter block.
    return 2u << log2;
  }
  puts("CFI data not available");
  return kDefaultBufferSize;
}

int p3x_setup() {
  puts("p3x type flash identified");
  for (uint32_t block = 0; block < intel_device_size(); block += p3x_block_size(block)) {
    // The blocks at 0 and 0x10000 are locked down, the rest just locked.
    p3x_lock_block(block, block < kBootAreaSize ? FlashCommand::kLockDown : FlashCommand::kLock);
  }
  // Once is enough after the loop, since nothing reads the contents between the lock commands.
  read_array(0);

  uint32_t next = flash_add_area(FLASH_AREA_BOOT, 0, kBootAreaSize);
  next = flash_add_area(FLASH_AREA_NV, next, kNvAreaSize);
  flash_add_area(FLASH_AREA_COMP, next, intel_device_size() - next);
  return 0;
}

int p3x_identify() {
  if (intel_device_size() == 0) {
    if (!intel_identify(P3X_ID_TABLE)) return -1;
    // Comes after identification, which sets the byte lanes that the query command uses.
    flash_buffer_size = QueryBufferSize();
  }
  return p3x_setup();
}

// One write-to-buffer cycle; `data` must not cross a multiple of the buffer size.
uint32_t intel_p3x_program_buffer_partial(uint32_t offset, std::span<const uint8_t> data) {
  // The mask needs a buffer size that is a power of two, as QueryBufferSize() ensures.
  const uint32_t buffer = offset & ~(flash_buffer_size - 1);
  const uint32_t first = offset & ~(kFlashWordSize - 1);
  const auto end = static_cast<uint32_t>(offset + data.size());
  // `data` must not be empty, or the subtraction could wrap. Ten bytes at 0x1006 run from word
  // 0x1004 up to 0x1010, which gives 2 for three words.
  const uint32_t words_less_one = (end - 1 - first) / kFlashWordSize;

  intel_command(buffer, FlashCommand::kWriteToBuffer);
  // The chips must report a free buffer before they take the count.
  wait_for_idle(buffer);
  // Each chip receives one 16-bit half of each bus word, so both get the same count. The loop
  // below must send exactly that many words.
  intel_write(buffer, words_less_one << 16 | words_less_one);
  for (uint32_t word = first; word < end; word += kFlashWordSize) {
    intel_write(word, intel_data_word(word, offset, data));
  }
  intel_command(buffer, FlashCommand::kConfirm);
  const uint32_t status = wait_for_idle(buffer);
  intel_forget_cached(buffer, flash_buffer_size);
  return status;
}

uint32_t intel_p3x_program_block(uint32_t offset, std::span<const uint8_t> data) {
  if (!intel_check_identified()) return 0;
  uint32_t status = intel_ready_status();
  if (data.empty()) return status;

  const uint32_t first = offset & ~(kFlashWordSize - 1);
  // Clearing once is enough, because the loop ends as soon as a cycle reports an error.
  intel_command(first, FlashCommand::kClearStatus);
  while (!data.empty() && intel_status_ok(status)) {
    // With a 128-byte buffer, 48 bytes at 0x70 go out as 16 bytes up to 0x80 and then 32 more.
    const uint32_t to_boundary = flash_buffer_size - offset % flash_buffer_size;
    const auto count = static_cast<uint32_t>(std::min<size_t>(data.size(), to_boundary));
    status = intel_p3x_program_buffer_partial(offset, data.first(count));
    offset += count;
    data = data.subspan(count);
  }
  read_array(first);
  return status;
}

int p3x_unique_id(std::span<uint8_t> buffer) {
  constexpr uint32_t kUniqueIdOffset = 0x204;
  std::array<uint8_t, 16> id;
  intel_command(0, FlashCommand::kReadIdentifier);
  for (uint32_t i = 0; i < id.size(); i += kFlashWordSize) {
    // Storing the high byte first keeps the bytes in the order of their flash addresses.
    StoreBe32(&id[i], intel_read(kUniqueIdOffset + i));
  }
  read_array(0);
  // These addresses held the serial number in identifier mode, and must now show the flash
  // contents again.
  intel_forget_cached(kUniqueIdOffset, id.size());

  const size_t count = std::min(buffer.size(), id.size());
  std::copy_n(id.begin(), count, buffer.begin());
  return static_cast<int>(count);
}

}  // namespace

const flash_driver_t kP3xFlashDriver = {
    .identify = p3x_identify,
    .size = intel_device_size,
    .block_start = p3x_block_start,
    .block_size = p3x_block_size,
    .region_start = intel_region_start,
    .region_size = intel_region_size,
    .unlock = p3x_unlock,
    .erase = intel_erase_block,
    .program = intel_p3x_program_block,
    .lock = p3x_lock,
    .map = intel_map,
    .unmap = intel_unmap,
    .lock_status = intel_lock_status,
    .unique_id = p3x_unique_id,
};

}  // namespace zor
