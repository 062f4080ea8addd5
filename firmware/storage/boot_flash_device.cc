// The flash chips as the device under the boot-flash files.

#include <algorithm>
#include <array>

#include "base/byte_order.h"
#include "board/flash/flash.h"
#include "storage/boot_flash.h"

namespace zor {
namespace {

constexpr uint32_t kWordSize = 4;
constexpr uint8_t kErased = 0xff;

// How much of `length` bytes from `offset` lies in one block, one region and the file.
uint32_t PieceSize(const bf_file_t& file, uint64_t offset, uint32_t length) {
  const uint64_t file_end = static_cast<uint64_t>(file.start) + file.size;
  if (offset >= file_end) return 0;
  const auto at = static_cast<uint32_t>(offset);
  const uint64_t block_end = uint64_t{flash_block_start(at)} + flash_block_size(at);
  const uint64_t region_end = uint64_t{flash_region_start(at)} + flash_region_size(at);
  const uint64_t end = std::min({offset + length, block_end, region_end, file_end});
  return end > offset ? static_cast<uint32_t>(end - offset) : 0;
}

// Copies a piece to `copy`, if given. Returns false if `check` is set and the piece is not blank.
bool ReadPiece(uint32_t offset, uint32_t length, uint8_t* copy, bool check) {
  const uint32_t skipped = offset % kWordSize;
  const BusAddress first_word = flash_map(offset - skipped, skipped + length);
  std::array<uint8_t, kWordSize> word;
  bool blank = true;
  for (uint32_t done = 0; done < length && (copy || blank);) {
    const uint32_t in_word = (skipped + done) % kWordSize;
    const uint32_t count = std::min(kWordSize - in_word, length - done);
    const uint32_t value = bus_read32(first_word + (skipped + done - in_word));
    // Most of what is checked is blank: spare it the work on single bytes.
    if (copy || value != ~uint32_t{0}) {
      StoreBe32(word.data(), value);
      const auto bytes = std::span(word).subspan(in_word, count);
      if (copy) std::ranges::copy(bytes, copy + done);
      blank = blank && std::ranges::all_of(bytes, [](uint8_t byte) { return byte == kErased; });
    }
    done += count;
  }
  flash_unmap(first_word, skipped + length);
  return blank || !check;
}

uint32_t op_read_check_offset(const bf_file_t& file, uint8_t* buffer, uint32_t length,
                              uint64_t offset, bool copy, bool check) {
  uint32_t done = 0;
  while (const uint32_t piece = PieceSize(file, offset + done, length - done)) {
    const auto at = static_cast<uint32_t>(offset + done);
    if (!ReadPiece(at, piece, copy ? buffer + done : nullptr, check)) break;
    done += piece;
  }
  return done;
}

uint32_t op_erase_write_offset(const bf_file_t& file, const uint8_t* data, uint32_t length,
                               uint64_t offset, bool erase, bool write) {
  uint32_t done = 0;
  while (const uint32_t piece = PieceSize(file, offset + done, length - done)) {
    const auto at = static_cast<uint32_t>(offset + done);
    const uint32_t block = flash_block_start(at);
    flash_unlock(block);
    bool ok = true;
    if (erase && at == block) ok = flash_status_ok(flash_erase_block(block));
    if (ok && write) ok = flash_status_ok(flash_program(at, {data + done, piece}));
    flash_lock(block);
    if (!ok) break;
    done += piece;
  }
  return done;
}

constexpr bf_ops kFlashOps = {
    .size = flash_size,
    .open = nullptr,
    .read_check_offset = op_read_check_offset,
    .erase_write_offset = op_erase_write_offset,
    .close = nullptr,
};

}  // namespace

void bf_init_flash() { bf_init(kFlashOps); }

}  // namespace zor
