#include "board/sram.h"

#include "base/assert.h"
#include "board/address_map.h"
#include "board/board_info.h"
#include "kernel/timer.h"

namespace zor {
namespace {

constexpr int kChipSelect = 2;
constexpr uint32_t kChipSelectOptions = 0xff0008f0;
constexpr uint32_t kValidWordPort = 0x1801;
constexpr uint32_t kValidHalfWordPort = 0x1001;

// Up to revision B each word has a 32-bit bus word to itself, with its high byte at the top. Its
// low byte follows at once on B, and one bit lower before that.
bool wide_port;
unsigned low_byte_shift;

// The bit position of the byte at `offset` in its word.
unsigned ByteShift(uint32_t offset) { return offset % 2 == 0 ? 8 : 0; }

}  // namespace

void sramInit() {
  wide_port = boardWiring() <= 'B';
  low_byte_shift = boardWiring() == 'B' ? 16 : 15;
  SetChipSelect(kChipSelect, sramWindow, kChipSelectOptions,
                wide_port ? kValidWordPort : kValidHalfWordPort);
}

uint16_t sramGetWord(uint32_t index) {
  if (index >= kSramWords) return 0;
  if (!wide_port) return bus_read16(sramWindow + 2 * index);
  const uint32_t lines = bus_read32(sramWindow + 4 * index);
  return static_cast<uint16_t>(lines >> 24 << 8 | (lines >> low_byte_shift & 0xff));
}

void sramPutWord(uint32_t index, uint16_t value) {
  if (index >= kSramWords) return;
  if (!wide_port) return bus_write16(sramWindow + 2 * index, value);
  bus_write32(sramWindow + 4 * index, (value & 0xff00u) << 16 | (value & 0xffu) << low_byte_shift);
}

void sramClear() {
  constexpr uint32_t kWordsBetweenPauses = 512;
  constexpr uint64_t kPauseUs = 50;
  for (uint32_t index = 0; index < kSramWords; ++index) {
    sramPutWord(index, 0);
    if (index % kWordsBetweenPauses == 0) kthread_sleep_us(kPauseUs);
  }
}

void sramRead(int sramOffset, std::span<uint8_t> buffer) {
  ZOR_ASSERT(sramOffset >= 0);
  ZOR_ASSERT_AS(sramOffset + buffer.size() <= kSramByteLimit, "(sramOffset + sz) <= 131071");
  uint32_t offset = sramOffset;
  for (uint8_t& byte : buffer) {
    byte = static_cast<uint8_t>(sramGetWord(offset / 2) >> ByteShift(offset));
    ++offset;
  }
}

void sramWrite(int sramOffset, std::span<const uint8_t> data) {
  ZOR_ASSERT(sramOffset >= 0);
  ZOR_ASSERT_AS(sramOffset + data.size() <= kSramByteLimit, "(sramOffset + sz) <= 131071");
  for (uint32_t offset = sramOffset; !data.empty();) {
    const bool whole_word = offset % 2 == 0 && data.size() >= 2;
    const unsigned shift = ByteShift(offset);
    const unsigned other_byte = whole_word ? data[1] : sramGetWord(offset / 2) & ~(0xffu << shift);
    sramPutWord(offset / 2, static_cast<uint16_t>(data[0] << shift | other_byte));
    offset += whole_word ? 2 : 1;
    data = data.subspan(whole_word ? 2 : 1);
  }
}

}  // namespace zor
