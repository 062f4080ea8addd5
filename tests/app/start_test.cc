#include <gtest/gtest.h>

#include "tests/support/rig.h"

namespace zor::test {
namespace {

sim::RackOptions With(std::vector<std::string> environment) {
  sim::RackOptions options = OneController();
  options.environment = std::move(environment);
  return options;
}

TEST(Start, BootVariablesDecideTheMapAndAreReported) {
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
    EXPECT_EQ(rig.top().starts(), 1);
  }
}

TEST(Start, AMissingProductHaltsUntilTheWatchdogRestartsTheBoard) {
  Rig rig(With({"PROD"}));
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
    EXPECT_EQ(rig.top().starts() + rig.bottom().starts(), 2);
    return rig.console().text() + rig.console(Position::kBottom).text();
  };
  EXPECT_EQ(run(), run());
}

}  // namespace
}  // namespace zor::test
