#include "board/session_log.h"

#include <array>
#include <cstdint>

#include "board/timekeeper.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"

namespace zor {
namespace {

// The layout in NVRAM.
constexpr std::string_view kMagic = "CONS_LOG";
constexpr uint32_t kWriteIndexOffset = 8;
constexpr uint32_t kStartIndexOffset = 10;
constexpr uint32_t kRingOffset = 136;
constexpr uint16_t kRingSize = 0x6000;

// The log runs from `start` up to `write`, wrapping.
struct Extent {
  uint16_t write = 0;
  uint16_t start = 0;
};

bool recording;
Extent current;
Extent previous;
std::array<uint8_t, kRingSize> previous_ring;

uint16_t Next(uint16_t index) { return index + 1 == kRingSize ? 0 : index + 1; }

uint16_t LoadIndex(uint32_t offset) {
  return static_cast<uint16_t>(rtcGetGpByte(offset) << 8 | rtcGetGpByte(offset + 1));
}

void StoreIndex(uint32_t offset, uint16_t index) {
  rtcPutGpByte(offset, static_cast<uint8_t>(index >> 8));
  rtcPutGpByte(offset + 1, static_cast<uint8_t>(index));
}

void StoreExtent() {
  StoreIndex(kWriteIndexOffset, current.write);
  StoreIndex(kStartIndexOffset, current.start);
}

bool HasMagic() {
  for (uint32_t i = 0; i < kMagic.size(); ++i) {
    if (rtcGetGpByte(i) != static_cast<uint8_t>(kMagic[i])) return false;
  }
  return true;
}

void PrintBanner(const char* line) {
  puts("\n--------------------------------------");
  puts(line);
  puts("--------------------------------------\n");
}

void Show(Extent extent, uint8_t (*byte_at)(uint16_t), const char* opening, const char* closing) {
  conslog_enable(false);
  if (extent.start == extent.write) {
    puts("No log info present");
  } else {
    PrintBanner(opening);
    for (uint16_t i = extent.start; i != extent.write; i = Next(i)) putchar(byte_at(i));
    PrintBanner(closing);
  }
  conslog_enable(true);
}

}  // namespace

void conslog_init() {
  const Extent stored{LoadIndex(kWriteIndexOffset), LoadIndex(kStartIndexOffset)};
  const bool valid = HasMagic() && stored.write < kRingSize && stored.start < kRingSize;
  previous = valid ? stored : Extent{};
  for (uint32_t i = 0; i < kRingSize; ++i) {
    previous_ring[i] = valid ? rtcGetGpByte(kRingOffset + i) : 0;
    rtcPutGpByte(kRingOffset + i, 0);
  }
  conslog_reset();
  cn_set_write_hook(conslog_tap);
  conslog_enable(true);
}

void conslog_tap(std::string_view text) {
  if (!recording) return;
  CriticalSection critical;
  for (const char c : text) {
    rtcPutGpByte(kRingOffset + current.write, static_cast<uint8_t>(c));
    current.write = Next(current.write);
    if (current.write == current.start) current.start = Next(current.start);
  }
  StoreExtent();
}

void conslog_enable(bool enabled) { recording = enabled; }

void conslog_show_previous() {
  Show(
      previous, [](uint16_t index) { return previous_ring[index]; },
      "| Start of previous console log      |", "| End of previous console log        |");
}

void conslog_show_current() {
  Show(
      current, [](uint16_t index) { return rtcGetGpByte(kRingOffset + index); },
      "| Start of current console log       |", "| End of current console log         |");
}

void conslog_reset() {
  CriticalSection critical;
  current = {};
  StoreExtent();
  for (uint32_t i = 0; i < kMagic.size(); ++i) rtcPutGpByte(i, static_cast<uint8_t>(kMagic[i]));
}

}  // namespace zor
