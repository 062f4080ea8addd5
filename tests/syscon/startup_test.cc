// The system controller within the whole firmware.
#include <gtest/gtest.h>

#include <array>

#include "syscon/system_controller.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

// Printed twice in a start, before and after the first configuration, and again after a reload.
// The tests therefore rely on WaitFor moving on past what it has already matched.
constexpr std::string_view kWaiting = "STARTUP: Main started, waiting on configuration\r\n";

TEST(ScStartup, AMasterConfiguresItselfAndAgainOnRequest) {
  sim::RackOptions options = OneController();
  options.frame = sim::FrameKind::kFull;
  KernelRig rig(Firmware::kWhole, options);
  Terminal& console = rig.console();
  for (const std::string_view line : std::array<std::string_view, 6>{
           "Starting ZOR-SC", "STARTUP: PlatformServices Init", "STARTUP: Port Manager Init",
           kWaiting, "STARTUP: ConfigManager.Configure", kWaiting}) {
    ASSERT_TRUE(console.WaitFor(line, 120s)) << line;
  }
  // Checked only now, when the second waiting line shows that the configuration files have been
  // read.
  EXPECT_FALSE(Contains(console.text(), "Could not parse"));
  EXPECT_FALSE(Contains(console.text(), "Syntax error"));
  std::array<char, 16> name;
  EXPECT_TRUE(ScGetConfigName(name));
  EXPECT_STREQ(name.data(), "Factory");
  EXPECT_TRUE(console.WaitFor("activated new config"));
  EXPECT_TRUE(CPlatformServices::IsInControl());

  rig.Run(sysCfgRequestLoad);
  EXPECT_TRUE(console.WaitFor("STARTUP: Configuration Manager Shutdown"));
  EXPECT_TRUE(console.WaitFor(kWaiting));
  EXPECT_TRUE(console.WaitFor("activated new config"));
  // A reload shuts down and rebuilds the configuration within the running controller, so the start
  // banner must not appear a second time.
  EXPECT_EQ(CountOf(console.text(), "Starting ZOR-SC"), 1U);
}

TEST(ScStartup, ASlaveRunsNone) {
  sim::RackOptions options = OneController();
  options.slave = true;
  KernelRig rig(Firmware::kWhole, options);
  ASSERT_TRUE(rig.RunUntil(CPlatformServices::IsInControl, 120s));
  // A missing line proves something only once it had its chance to appear, so the test waits until
  // the board is in control and then a second more.
  rig.RunFor(1s);
  EXPECT_FALSE(Contains(rig.console().text(), "Starting ZOR-SC"));
}

}  // namespace
}  // namespace zor::test
