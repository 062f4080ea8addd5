#include "storage/nv_table.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/version.h"
#include "board/sram.h"
#include "kernel/console.h"

namespace zor {
namespace {

// The header, in word indexes. The signature has one character per word.
constexpr std::string_view kSignature = "ZOR-FC";
constexpr uint32_t kWriterMajorWord = 6;
constexpr uint32_t kWriterMinorWord = 7;
constexpr uint32_t kWriterBuildWord = 8;
constexpr uint32_t kVersionWord = 9;
constexpr uint32_t kBusyWord = 10;

constexpr uint16_t kCurrentVersion = 4;
constexpr uint16_t kBusy = 85;  // a conversion or reset has begun and not finished
constexpr uint16_t kDefaultMode = 0;

constexpr uint32_t kOutputs = 1728;  // the monitor destinations follow
constexpr uint32_t kMostOldMonitors = 4;

// Both old levels have outputs + monitors words, from kNvTableLevel0 on.
struct OldLayout {
  uint32_t outputs;
  uint32_t monitors;
  uint32_t data_area;
  uint32_t data_words;
};

constexpr OldLayout kOldLayouts[] = {
    {864, 2, 1220, 127551},
    {1152, 2, 1764, 127551},
    {1152, 4, 3528, kSramWords - 3528},
};

// The old tables, while the data area moves over them.
std::array<uint16_t, 2 * (1152 + kMostOldMonitors)> old_tables;

uint8_t LowByte(uint32_t word) { return static_cast<uint8_t>(sramGetWord(word)); }

int DetectVersion() {
  for (uint32_t i = 0; i < kSignature.size(); ++i) {
    if (LowByte(i) != static_cast<uint8_t>(kSignature[i])) return 1;
  }
  return std::max<int>(LowByte(kVersionWord), 1);
}

void StampWriter() {
  sramPutWord(kWriterMajorWord, kVersionMajor);
  sramPutWord(kWriterMinorWord, kVersionMinor);
  sramPutWord(kWriterBuildWord, kBuildNumber);
}

void FinishHeader() {
  for (uint32_t i = 0; i < kSignature.size(); ++i) sramPutWord(i, kSignature[i]);
  sramPutWord(kVersionWord, kCurrentVersion);
  StampWriter();
  sramPutWord(kBusyWord, 0);
}

void Fill(uint32_t begin, uint32_t end, uint16_t value) {
  for (uint32_t word = begin; word < end; ++word) sramPutWord(word, value);
}

void Put(uint32_t word, std::span<const uint16_t> values) {
  for (const uint16_t value : values) sramPutWord(word++, value);
}

void Reset() {
  puts("ZOR_NV: Invalid table detected, resetting");
  Fill(kNvTableLevel0, kNvTableLevel1, kNvTableNoSource);
  Fill(kNvTableLevel1, kNvTableDataArea, kDefaultMode);
  FinishHeader();
  puts("ZOR_NV: Reset complete");
}

void MoveDataArea(const OldLayout& old) {
  printf("ZOR_NV: Move data size %d from %d to %d \n", static_cast<int>(old.data_words),
         static_cast<int>(old.data_area - 1), static_cast<int>(kNvTableDataArea - 1));
  const bool upwards = old.data_area < kNvTableDataArea;
  for (uint32_t n = 0; n < old.data_words; ++n) {
    const uint32_t i = upwards ? old.data_words - 1 - n : n;
    sramPutWord(kNvTableDataArea + i, sramGetWord(old.data_area + i));
  }
}

// Monitor words that the old table lacks would otherwise keep whatever lay there before.
void WriteLevel(uint32_t level, std::span<const uint16_t> entries, uint32_t old_outputs,
                uint16_t added_output) {
  Put(level, entries.first(old_outputs));
  Fill(level + old_outputs, level + kOutputs, added_output);
  Fill(level + kOutputs, level + kNvTableDestinations, kNvTableNoSource);
  Put(level + kOutputs, entries.subspan(old_outputs));
}

void Upgrade(int version) {
  printf("ZOR_NV: Upgrading version %d table\n", version);
  const OldLayout& old = kOldLayouts[version - 1];
  sramPutWord(kBusyWord, kBusy);
  sramPutWord(kVersionWord, kCurrentVersion);

  const uint32_t entries = old.outputs + old.monitors;
  for (uint32_t i = 0; i < 2 * entries; ++i) old_tables[i] = sramGetWord(kNvTableLevel0 + i);
  MoveDataArea(old);
  const std::span<const uint16_t> saved = old_tables;
  WriteLevel(kNvTableLevel0, saved.first(entries), old.outputs, kNvTableNoSource);
  WriteLevel(kNvTableLevel1, saved.subspan(entries, entries), old.outputs, kDefaultMode);
  FinishHeader();
  puts("ZOR_NV: Upgrade complete");
}

}  // namespace

void nvTableUpgrade() {
  const int version = DetectVersion();
  printf("ZOR_NV: NVRAM version %d detected [Current=%d]\n", version, kCurrentVersion);
  if (version < kCurrentVersion) {
    Upgrade(version);
  } else if (sramGetWord(kBusyWord) == kBusy) {
    Reset();
  }
  printf("ZOR NVRAM: Written by version %d.%d build %d\n", sramGetWord(kWriterMajorWord),
         sramGetWord(kWriterMinorWord), sramGetWord(kWriterBuildWord));
  StampWriter();
}

}  // namespace zor
