/*
 * Boots a simulated rack with the firmware and judges it mostly by the text on its console and by
 * how often a controller has started. Tests of boot variables and of the halt set the environment
 * before power-up and then wait for lines. Tests that need code to run inside the firmware use
 * KernelRig, wait until start-up has gone far enough, and then run a lambda there. Time is
 * simulated, so the waits are limits on the firmware's time.
 */
#include <gtest/gtest.h>

#include "base/assert.h"
#include "board/run_state.h"
#include "board/session_log.h"
#include "kernel/timer.h"
#include "router/router_locks.h"
#include "syscon/sys_cfg_manager.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

sim::RackOptions With(std::vector<std::string> environment) {
  sim::RackOptions options = OneController();
  options.environment = std::move(environment);
  return options;
}

TEST(Start, BootVariablesDecideTheMapAndAreReported) {
  // Both flash maps end at 4 GiB: 0xf0000000 + 0x10000000 and 0xfe000000 + 0x02000000. A name
  // without a value, as in the second row, gives the default, which is not the same as leaving the
  // name out: the first row reports BRDREV=E. Without _MEMSIZE the total is 0x40000 bytes below 32
  // MiB.
  const struct {
    std::vector<std::string> environment;
    std::vector<const char*> lines;
  } cases[] = {
      {{},
       {"ZOR-FC APPLICATION CODE", "Version 3.00", "00f0000000 size 0010000000 \"flash\"",
        "board_rev = 6", "Product check OK.", "BRDREV=E", "BRDBLD=0 (default)",
        "total memory = 33292288 bytes"}},
      {{"BRDREV"}, {"00fe000000 size 0002000000 \"flash\"", "board_rev = 0", "BRDREV=1 (default)"}},
      {{"BRDREV=c", "BRDBLD=0x10", "_MEMSIZE=0x2000000"},
       {"board_rev = 4", "BRDBLD=16\r", "total memory = 33554432 bytes"}},
      {{"BRDREV=G", "PROD=ZOR-FC" + std::string(100, '2')},
       {"board_rev = 8", "2\", expecting \"ZOR-FC\"."}},
  };
  for (const auto& [environment, lines] : cases) {
    Rig rig(With(environment));
    for (const char* line : lines) ASSERT_TRUE(rig.console().WaitFor(line, 2s)) << line;
    EXPECT_TRUE(rig.console().WaitFor("starting the kernel"));
    EXPECT_TRUE(rig.console().WaitFor("time set to"));
    EXPECT_EQ(CountOf(rig.console().text(), "\"root\""), 1U);
    // One start means that the board got this far without a restart in between.
    EXPECT_EQ(rig.top().starts(), 1);
  }
}

TEST(Start, AMissingProductHaltsUntilTheWatchdogRestartsTheBoard) {
  Rig rig(With({"PROD"}));
  // The first start is the power-up; the second and third can only come from restarts, so the
  // limit of 3 s has to cover the halt as well as the next boot.
  for (int start = 1; start <= 3; ++start) {
    ASSERT_TRUE(rig.console().WaitFor("ERROR: software/hardware mismatch.\r\nSystem halted.", 3s));
    EXPECT_EQ(rig.top().starts(), start);
  }
  EXPECT_FALSE(Contains(rig.console().text(), "starting the kernel"));
}

TEST(Start, OneSeedGivesOneRunAndTheRackStaysUp) {
  const auto run = [] {
    Rig rig;
    rig.RunFor(40s);
    // One start for each of the two controllers; a restart of either would make the sum 3.
    EXPECT_EQ(rig.top().starts() + rig.bottom().starts(), 2);
    return rig.console().text() + rig.console(Position::kBottom).text();
  };
  EXPECT_EQ(run(), run());
}

// With every thread of a master running, the report is at its longest, and the watchdog must still
// let it finish.
TEST(Start, AFailedAssertionInAFullRackIsReportedWholeAndKeptForTheNextStart) {
  KernelRig rig(Firmware::kWhole);
  rig.RunFor(1ms);
  ASSERT_TRUE(rig.RunUntil(isInitDone, 60s, 50ms));
  ASSERT_TRUE(rig.RunUntil(isScStartRequested, 60s, 50ms));
  rig.RunFor(10s);
  rig.console().Read();

  // The wait above has made isInitDone() true, so this assertion must fail, and the lambda does
  // not run to its end.
  EXPECT_FALSE(rig.TryRun([] { ZOR_ASSERT_AS(isInitDone() == false, "a broken invariant"); }));
  EXPECT_EQ(rig.top().starts(), 2);
  const std::string report = rig.console().Read();
  const size_t begin = report.find("assertion \"a broken invariant\" failed");
  const size_t end = report.find("END OF LINE");
  ASSERT_NE(begin, std::string::npos) << report;
  ASSERT_NE(end, std::string::npos) << report;
  // Only the text between the two marks is searched, so start-up messages of the second start
  // cannot stand in for a missing part of the report.
  for (const char* text : {"HR-730T Main", "RTR_UPD_PROT", "U:", "iomedia", "STACK TRACEBACK"}) {
    EXPECT_TRUE(Contains(report.substr(begin, end - begin), text)) << text;
  }

  ASSERT_TRUE(rig.RunUntil(isInitDone, 60s, 50ms));
  rig.console().Read();
  rig.Run(conslog_show_previous);
  EXPECT_TRUE(Contains(rig.console().Read(), report.substr(begin, end - begin)));
}

// The system controller's configuration loader asks the main loop to load the frame configuration
// again; one more request while that load runs must lead to one more load.
TEST(Start, AReloadAskedForDuringALoadIsNotLost) {
  constexpr std::string_view kLoad = "Loading file [cflash]/FrameConfig.zeld";
  KernelRig rig(Firmware::kWhole);
  Terminal& console = rig.console();
  ASSERT_TRUE(console.WaitFor("activated new config", 120s));
  // Start-up has loaded the configuration already, so the loads are counted from here.
  const size_t loads = CountOf(console.text(), kLoad);

  rig.Run([] {
    const ConfigGuard lock;  // The load waits for it, and the main loop for the load.
    // The first request starts a load that blocks on the lock held here. After 500 ms the second
    // request finds that load under way. Both loads can finish only once the lambda returns and
    // releases the lock.
    sysCfgRequestLoad();
    kthread_sleep_ms(500);
    sysCfgRequestLoad();
    kthread_sleep_ms(500);
  });
  rig.RunFor(5s);
  // If the second request were merged into the running load, the count would rise by 1 only.
  EXPECT_EQ(CountOf(console.text(), kLoad), loads + 2);
}

}  // namespace
}  // namespace zor::test
