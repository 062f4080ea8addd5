#include <gtest/gtest.h>

#include "board/run_state.h"
#include "sim/board/boot_flash.h"
#include "sim/board/fpga.h"
#include "sim/board/front_display.h"
#include "storage/nv_store.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

class BoardStartTest : public testing::Test {
 protected:
  [[nodiscard]] bool Start() {
    rig.RunFor(1ms);
    return rig.RunUntil(isInitDone, 60s, 50ms);
  }

  KernelRig rig{Firmware::kWhole};
  sim::Fpga& fpga = rig.top().device<sim::Fpga>();
  std::span<uint8_t> flash = rig.top().device<sim::BootFlash>().chips().contents();
};

TEST_F(BoardStartTest, ShowsItsStepsThenBeepsAndBeats) {
  std::string shown;
  auto& display = rig.top().device<sim::FrontDisplay>();
  display.OnRedraw([&](const std::string& text) { shown += text + "|"; });
  ASSERT_TRUE(Start());
  display.OnRedraw(nullptr);
  EXPECT_TRUE(shown.starts_with("ZOR |INIT|F066|NVRM|FPGA|BUZI|SRAM|RTC |LEDI|SWCH|NETW|"))
      << shown;
  EXPECT_TRUE(masterMode);
  EXPECT_TRUE(rig.RunUntil([&] { return fpga.buzzer(); }, 1s));

  rig.RunFor(10s);
  EXPECT_FALSE(fpga.buzzer());
  int beats = 0;
  for (const Time end = rig.now() + 3340ms; rig.now() < end;) {
    const bool before = fpga.led(0);
    rig.RunFor(10ms);
    beats += fpga.led(0) != before;
  }
  EXPECT_NEAR(beats, 20, 1);
  EXPECT_TRUE(Contains(rig.Control("status"), "display: \"" + display.text() + "\""));
}

TEST_F(BoardStartTest, ADamagedFpgaFileGivesThreeTriesAndSlaveMode) {
  flash[0x40000 + 300] ^= 1;
  ASSERT_TRUE(Start());
  for (const char* line : {"FPGA load failure no. 1", "unable to locate fpga in the image file",
                           "FPGA load failure no. 3", "Fatal Error, continuing in Slave mode"}) {
    EXPECT_TRUE(rig.console().WaitFor(line, 1ms)) << line;
  }
  rig.RunFor(30s);
  EXPECT_FALSE(masterMode);
  EXPECT_EQ(rig.top().starts(), 1);
}

TEST_F(BoardStartTest, StartsWithGarbageInBothNvBanks) {
  uint32_t seed = 1;
  for (uint8_t& byte : flash.last(0x80000)) byte = static_cast<uint8_t>((seed *= 1664525) >> 24);
  flash.last(0x80000)[0] = 0xf9;
  ASSERT_TRUE(Start());
  rig.Run([] {
    nvWrite(AsBytes("kept"), kNvFrameName);
    EXPECT_EQ(nvCommit(), 0);
  });
  EXPECT_EQ(rig.top().starts(), 1);
}

TEST_F(BoardStartTest, SettingsOutlastARestartUnlessTheJumperIsFitted) {
  ASSERT_TRUE(Start());
  rig.Run([] { nvWrite(AsBytes("kept"), kNvFrameName); });
  rig.RunFor(1s);
  for (const bool jumper : {false, true}) {
    if (jumper) rig.Control("jumper on");
    rig.PowerCycle();
    ASSERT_TRUE(Start());
    rig.Run([&] { EXPECT_EQ(nvReadSize({}, kNvFrameName), jumper ? -1 : 4); });
  }
}

}  // namespace
}  // namespace zor::test
