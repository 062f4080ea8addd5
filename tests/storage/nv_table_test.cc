/*
 * Checks word and byte access to the battery-backed SRAM, and the upgrade that moves older tables
 * in it to the current layout. The upgrade tests fill the chip with a pattern that depends on the
 * address, run the upgrade, and look for each block of the pattern at its new place.
 */
#include "storage/nv_table.h"

#include <gtest/gtest.h>

#include "board/sram.h"
#include "sim/board/battery_sram.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

TEST(Sram, WordsAndBytesReachTheChipInEveryWiring) {
  for (const std::string revision : {"1", "A", "b", "C", "E"}) {
    SCOPED_TRACE(revision);
    sim::RackOptions options = OneController();
    options.environment = {"BRDREV=" + revision};
    KernelRig rig(Firmware::kKernelOnly, options);
    auto& chip = rig.top().device<sim::BatterySram>();
    rig.Run([&] {
      sramInit();
      sramPutWord(kSramWords - 1, 0xa5c3);
      // One past the last word: the write must be dropped and not wrap round to word 0, and a read
      // there gives 0.
      sramPutWord(kSramWords, 1);
      EXPECT_EQ(chip.word(kSramWords - 1), 0xa5c3);
      EXPECT_EQ(sramGetWord(kSramWords - 1), 0xa5c3);
      EXPECT_EQ(chip.word(0), 0);

      chip.set_word(0, 0x1111);
      chip.set_word(2, 0x3333);
      EXPECT_EQ(sramGetWord(kSramWords), 0);
      // Starts and ends in the middle of a word, so the 0x11 in word 0 and the 0x33 in word 2 must
      // survive.
      sramWrite(1, AsBytes("\x81\x82\x83\x84"));
      std::array<uint8_t, 6> bytes;
      sramRead(0, bytes);
      EXPECT_EQ(bytes, (std::array<uint8_t, 6>{0x11, 0x81, 0x82, 0x83, 0x84, 0x33}));
      sramRead(3, std::span(bytes).first(2));
      EXPECT_EQ(LoadBe16(bytes.data()), 0x8384);
    });
  }
}

class NvTableTest : public testing::Test {
 protected:
  // Neighbouring words differ and the values repeat after 65521 words, so a block that is off by a
  // few words is noticed.
  static uint16_t Pattern(uint32_t word) { return static_cast<uint16_t>(word * 7 % 65521); }

  // Every word but the header's can be recognised wherever it ends up.
  void Upgrade(uint16_t version, uint16_t busy = 0, std::string_view signature = "ZOR-FC") {
    // The pattern goes in first, since the signature, version and busy words are then written over
    // it.
    for (uint32_t word = 0; word < kSramWords; ++word) sram.set_word(word, Pattern(word));
    for (uint32_t i = 0; i < signature.size(); ++i) sram.set_word(i, signature[i]);
    sram.set_word(9, version);
    sram.set_word(10, busy);
    rig.Run([] {
      sramInit();
      nvTableUpgrade();
    });
    EXPECT_EQ(sram.word(0), 'Z');
    EXPECT_EQ(sram.word(6), 3);
    EXPECT_EQ(sram.word(10), 0);
  }

  bool Moved(uint32_t from, uint32_t to, uint32_t count) const {
    for (uint32_t i = 0; i < count; ++i) {
      if (sram.word(to + i) != Pattern(from + i)) return false;
    }
    return true;
  }

  bool Filled(uint32_t begin, uint32_t end, uint16_t value) const {
    while (begin < end && sram.word(begin) == value) ++begin;
    return begin == end;
  }

  KernelRig rig;
  sim::BatterySram& sram = rig.top().device<sim::BatterySram>();
};

TEST_F(NvTableTest, ConvertsOldLayouts) {
  const struct {
    uint16_t version;
    const char* signature;
    uint32_t outputs, monitors, level1, data;
  } kCases[] = {
      {4, "", 864, 2, 898, 1220},
      {2, "ZOR-FC", 1152, 2, 1186, 1764},
      {3, "ZOR-FC", 1152, 4, 1188, 3528},
  };
  for (const auto& old : kCases) {
    SCOPED_TRACE(old.version);
    // The first row has the current version number but no signature, and is still converted as an
    // old layout.
    Upgrade(old.version, 0, old.signature);
    EXPECT_EQ(sram.word(9), 4);
    EXPECT_TRUE(Moved(32, 32, old.outputs));
    // The new layout has 1728 words here. Version 3 brings 1152, so words 1184 to 1759 must read
    // 0xffff.
    EXPECT_TRUE(Filled(32 + old.outputs, 1760, 0xffff));
    EXPECT_TRUE(Moved(32 + old.outputs, 1760, old.monitors));
    EXPECT_TRUE(Filled(1760 + old.monitors, 1776, 0xffff));
    EXPECT_TRUE(Moved(old.level1, 1776, old.outputs));
    EXPECT_TRUE(Filled(1776 + old.outputs, 3504, 0));
    EXPECT_TRUE(Moved(old.level1 + old.outputs, 3504, old.monitors));
    EXPECT_TRUE(Moved(old.data, 3520, 127544));
  }
}

TEST_F(NvTableTest, KeepsCurrentAndNewerTablesAndResetsAnUnfinishedOne) {
  for (const uint16_t version : {4, 5}) {
    Upgrade(version);
    EXPECT_EQ(sram.word(9), version);
    EXPECT_TRUE(Moved(11, 11, kSramWords - 11));
  }
  // A nonzero busy word marks an upgrade that was cut off. The tables go back to their defaults,
  // while the data from word 3520 stays.
  Upgrade(4, 85);
  EXPECT_TRUE(Filled(32, 1776, 0xffff));
  EXPECT_TRUE(Filled(1776, 3520, 0));
  EXPECT_TRUE(Moved(3520, 3520, 1000));
}

}  // namespace
}  // namespace zor::test
