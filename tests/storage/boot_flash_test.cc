#include "storage/boot_flash.h"

#include <gtest/gtest.h>

#include <numeric>

#include "base/byte_order.h"
#include "services/stream.h"
#include "sim/board/boot_flash.h"
#include "sim/board/factory_flash.h"
#include "storage/nv_store.h"
#include "tests/support/board_start.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Counting(size_t size) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

Bytes ReadAt(int d, uint32_t position, size_t size) {
  Bytes bytes(size);
  bf_seek(d, position);
  bytes.resize(bf_read(d, bytes));
  return bytes;
}

class BootFlashTest : public testing::Test {
 protected:
  KernelRig rig;
  sim::BootFlash& flash = rig.top().device<sim::BootFlash>();
};

class FlashPartTest : public BootFlashTest, public testing::WithParamInterface<sim::FlashPart> {
 protected:
  FlashPartTest() { flash.Replace(GetParam()); }
  const uint32_t block = GetParam().main_block;
  const uint32_t scratch = 0x400000;
};

constexpr sim::FlashPart kSwappedC3 = {0x00b0, 0x00b3, 0x1000000, 0x4000, 0x20000, 0, true};
INSTANTIATE_TEST_SUITE_P(, FlashPartTest,
                         testing::Values(sim::kP3xFlash, sim::kC3Flash, kSwappedC3),
                         [](const auto& part) { return std::to_string(part.param.device); });

TEST_P(FlashPartTest, ProgramsAtAnyAlignmentAndErasesWholeBlocksOnly) {
  rig.Run([&] {
    StartFlash();
    EXPECT_EQ(flash_comp_offset(), static_cast<int32_t>(block));
    EXPECT_EQ(flash_nv_offset(), static_cast<int32_t>(block / 2));
    EXPECT_EQ(flash_area_offset(FLASH_AREA_NV, 1), -1);
    const RawFlashRegion raw;
    EXPECT_EQ(bf_size(raw), static_cast<int>(GetParam().size));

    const uint32_t start = scratch + block - 151;
    Bytes expected = Counting(300);
    bf_seek(raw, start);
    EXPECT_EQ(bf_write(raw, expected), 300);
    expected.insert(expected.begin(), 0xff);
    expected.push_back(0xff);
    EXPECT_EQ(ReadAt(raw, start - 1, 302), expected);
    EXPECT_EQ(flash_lock_status(scratch), 1);

    bf_seek(raw, scratch - 10);
    EXPECT_EQ(bf_blank_check(raw, block), 0);
    EXPECT_EQ(bf_tell(raw), static_cast<int>(scratch));

    bf_seek(raw, scratch + 1);
    EXPECT_EQ(bf_erase(raw, block), static_cast<int>(block));
    std::fill(expected.begin() + 152, expected.end(), 0xff);
    EXPECT_EQ(ReadAt(raw, start - 1, 302), expected);
    EXPECT_EQ(ReadAt(raw, GetParam().size - 3, 10).size(), 3u);
  });
}

TEST_P(FlashPartTest, FailuresGiveShortCountsAndLeaveTheBlockLocked) {
  rig.Run([&] {
    StartFlash();
    EXPECT_EQ(bf_raw_erase_write(Counting(8), 0), 0) << "the boot loader is locked down";
    for (const auto kind :
         {sim::FlashOperation::Kind::kErase, sim::FlashOperation::Kind::kProgram}) {
      flash.chips().set_fault([&](const sim::FlashOperation& operation) {
        const bool fails = operation.kind == kind && operation.offset == scratch;
        return fails ? sim::FlashOutcome::kFails : sim::FlashOutcome::kSucceeds;
      });
      EXPECT_EQ(bf_raw_erase_write(Counting(400), scratch - 20), 20);
      EXPECT_TRUE(flash.chips().IsLocked(scratch));
    }
    flash.chips().set_fault(nullptr);
    EXPECT_EQ(bf_raw_erase_write(Counting(400), scratch), 400);
  });
}

TEST_P(FlashPartTest, FindsTheFactoryFileThroughTheStreamLayer) {
  rig.Run([&] {
    StartFlash();
    const Bytes expected = sim::EncodeRuns(sim::FactoryFpgaDesign());
    for (const char* name : {"fpga", "bffs:fpga"}) {
      stream_t stream;
      ASSERT_EQ(stream_open(stream, name), 0);
      Bytes found(expected.size() + 1);
      found.resize(stream_read(stream, 0, found));
      EXPECT_EQ(found, expected);
      EXPECT_EQ(stream_read(stream, 0x100000, found), 0);
      stream_close(stream);
    }
    stream_t stream;
    for (const char* name : {"FPGA", "fpg", "disk:fpga"}) EXPECT_EQ(stream_open(stream, name), -1);
  });
}

TEST_F(BootFlashTest, TheDirectoryHasItsKnownChecksums) {
  const Bytes directory = sim::MakeImageDirectory({{"fpga", {0x41, 0x42, 0x42, 0x03, 0x43}}});
  EXPECT_EQ(LoadBe16(&directory[110]), 0x7969);
  EXPECT_EQ(LoadBe16(&directory[112 + 58]), 0x3bfa);
  EXPECT_EQ(LoadBe16(&directory[112 + 114]), 0x9264);
}

TEST_F(BootFlashTest, AnyDamageOnTheWayToAFileHidesIt) {
  const Bytes directory =
      sim::MakeImageDirectory({{"first", Counting(7)}, {"second", Counting(300)}});
  const size_t first_data = 112 + 116;
  const std::span<uint8_t> image = flash.chips().contents().subspan(0x40000);
  CopyBytes(image, directory);
  rig.Run([&] {
    StartFlash();
    for (size_t i = 0; i < directory.size(); ++i) {
      image[i] ^= 0x80;
      const int d = bf_open("second");
      EXPECT_EQ(d >= 0, i >= first_data && i < first_data + 7) << i;
      bf_close(d);
      image[i] ^= 0x80;
    }

    // A lookup borrows a second slot, and a failed one gives both back.
    for (const int expected : {3, 2, 1, -1}) EXPECT_EQ(bf_open("second"), expected);
    EXPECT_EQ(bf_open(""), 0);
    EXPECT_EQ(ReadAt(2, 0, 1000), Counting(300));
  });
}

TEST_F(BootFlashTest, UnknownChipsLeaveSettingsInRamOnly) {
  flash.Replace({0x0001, 0x2222, 0x1000000, 0x4000, 0x20000, 0, false});
  Bytes cache(NV_BLOCK_SIZE);
  rig.Run([&] {
    StartFlash();
    eraseNvFlash();
    nv_init(26, cache, 0);
    EXPECT_EQ(nvWrite(Counting(3), 1), 0);
    EXPECT_EQ(nvCommit(), -1);
    uint8_t value[3];
    EXPECT_EQ(nvRead(value, 1), 3);
    EXPECT_EQ(bf_open("fpga"), -1);
  });
  EXPECT_TRUE(rig.console().WaitFor("warning: no flash driver found", 1s));
  EXPECT_TRUE(rig.console().WaitFor("bf erased failed for block 1", 1s));
}

}  // namespace
}  // namespace zor::test
