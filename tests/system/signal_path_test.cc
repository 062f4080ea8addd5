// Takes move signals: whole racks, driven over TCP and judged by the backplane.

#include <gtest/gtest.h>

#include <algorithm>

#include "sim/core/random.h"
#include "sim/frame/frame_config_file.h"
#include "tests/support/frame_bench.h"

namespace zor::test {
namespace {

constexpr int kDark = FrameBench::kDark;
constexpr int kNoSource = FrameBench::kNoSource;
// Redundancy modes, as level A carries them.
enum Mode { kManualMain = 1, kManualRed, kManualShadow, kAutoMain, kAutoRed, kAutoShadow };
using Feed = sim::Backplane::Feed;
using Path = sim::Backplane::Path;

std::vector<int> RandomRoutes(int outputs, int inputs) {
  sim::Random random(1, "routes");
  std::vector<int> sources(outputs);
  for (int& source : sources) source = 1 + random.Below(inputs);
  return sources;
}

void Swap(Rig& rig, int slot) {
  ASSERT_EQ(rig.Control("pull " + std::to_string(slot)), "ok");
  ASSERT_EQ(rig.Control("fit " + std::to_string(slot)), "ok");
}

TEST(SignalPath, OneFrameRoutesEveryOutputAndRestoresBlankCards) {
  Rig rig(SlaveRack(2));
  FrameBench frame(rig);
  const std::vector<int> routes = RandomRoutes(576, 576);
  frame.TakeAll(routes);
  ASSERT_EQ(frame.TraceAll(576), routes);
  EXPECT_EQ(rig.Control("trace 1"), "input " + std::to_string(routes[0]));
  for (const char* refused : {"trace 0", "trace 593", "pull 73", "pull 101", "break 4 1"}) {
    EXPECT_TRUE(rig.Control(refused).starts_with("error:")) << refused;
  }

  // An input card, an output card, and one of the main crosspoint's two.
  for (const int slot : {9, 40, 66}) {
    SCOPED_TRACE(slot);
    rig.Control("pull " + std::to_string(slot));
    EXPECT_NE(frame.TraceAll(576), routes);
    rig.Control("fit " + std::to_string(slot));
    frame.AwaitCards();
    EXPECT_EQ(frame.TraceAll(576), routes);
  }

  // A card goes blank while nobody is in control. No other output may flicker.
  rig.Control("power off top");
  Swap(rig, 1);
  EXPECT_EQ(rig.Control("trace 1"), "dark");
  const Time end = rig.now() + 30s;
  while (rig.now() < end) {
    rig.RunFor(10ms);
    for (int output = 19; output <= 576; output += 29) {
      ASSERT_EQ(frame.Trace(output), routes[output - 1]) << output;
    }
  }
  EXPECT_EQ(frame.TraceAll(576), routes);
  frame.Connect(kBottomAddress);
  frame.Take(1, 7);
  EXPECT_EQ(frame.Trace(1), 7);
}

TEST(SignalPath, TwoFramesRouteEveryOutputAndMonitorAcrossThem) {
  Rig rig(SlaveRack(1, sim::FrameKind::kFull));
  FrameBench frame(rig);
  // The card link cannot name a source above 1024.
  std::vector<int> routes = RandomRoutes(1728, 1024);
  frame.TakeAll(routes);
  ASSERT_EQ(frame.TraceAll(1728), routes);
  std::ranges::reverse(routes);
  frame.TakeAll(routes);
  ASSERT_EQ(frame.TraceAll(1728), routes);

  Swap(rig, 101);  // A double-density output card.
  Swap(rig, 167);
  EXPECT_EQ(frame.Trace(1153), kDark);
  frame.AwaitCards();
  EXPECT_EQ(frame.TraceAll(1728), routes);

  // Both sides of the second frame, on a monitor of either side.
  for (const int input : {600, 576 + 150}) {
    for (const int monitor : {1730, 1736}) {
      frame.Take(monitor, input);
      EXPECT_EQ(frame.Trace(monitor), input);
    }
  }
  frame.Take(1731, 1100);
  EXPECT_EQ(frame.Trace(1731), routes[1100 - 1]);
}

TEST(SignalPath, ANewConfigurationMovesAPathAndDisturbsNoOther) {
  sim::RackOptions options = SmallRouter();
  Rig rig(options);
  FrameBench frame(rig);
  const std::vector<int> routes = RandomRoutes(36, 576);
  frame.TakeAll(routes);
  frame.Take(5, kManualRed, 'A');
  rig.Control("break 1 5");
  rig.Control("break 1 36");

  frame.Reconfigure(*options.card_files["FrameConfig.zeld"] +
                    R"(object DST(36) { route = "2,1,36,36" })");
  const std::vector<int> others(routes.begin(), routes.end() - 1);
  EXPECT_FALSE(rig.RunUntil([&] { return frame.TraceAll(35) != others; }, 30s, 2ms));
  EXPECT_EQ(frame.TraceAll(36), routes);
}

TEST(SignalPath, MonitorsRouteAndRelease) {
  Rig rig(SlaveRack());
  FrameBench frame(rig);
  frame.Take(200, 33);

  // Output monitor 1 and input monitor 1 are one picture; each take stops the other.
  frame.Take(578, 5);
  EXPECT_EQ(frame.Trace(578), 5);
  frame.Take(577, 200);
  EXPECT_EQ(frame.Trace(577), 33);
  EXPECT_EQ(frame.Interrogate(578), kNoSource);
  EXPECT_EQ(frame.backplane.MonitorFeed(578), (Feed{.output = true, .number = 200}));

  // A card shows one signal at a time: the last take wins.
  frame.Take(580, 20);
  frame.Take(582, 21);
  EXPECT_EQ(frame.Trace(580), kDark);
  EXPECT_EQ(frame.Trace(582), 21);
  EXPECT_EQ(frame.Interrogate(580), 65536);
  EXPECT_EQ(frame.backplane.MonitorFeed(580), std::nullopt);
  EXPECT_EQ(frame.backplane.MonitorFeed(582), (Feed{.output = false, .number = 21}));

  // Monitors 5 to 8 reach only their own side of the frame.
  frame.Take(586, 40);
  frame.client.Send(".SV586,150\r");
  EXPECT_TRUE(frame.client.WaitFor(".E\r"));
  EXPECT_EQ(frame.Trace(586), 40);

  // The idle partners must not stop the routes that are replayed.
  Swap(rig, 71);
  Swap(rig, 10);
  frame.AwaitCards();
  EXPECT_EQ(frame.Trace(577), 33);
  EXPECT_EQ(frame.Trace(582), 21);
  EXPECT_EQ(frame.Trace(586), 40);

  frame.Take(577, kNoSource);
  EXPECT_EQ(frame.Trace(577), kDark);
  EXPECT_EQ(frame.backplane.MonitorFeed(577), std::nullopt);
  EXPECT_EQ(frame.Trace(582), 21);
  EXPECT_EQ(frame.Trace(200), 33);

  // The default redundancy modes, set once the outputs are watched, are for outputs only.
  frame.AwaitRedundancyChecks();
  EXPECT_EQ(frame.Interrogate(1, 'A'), kManualMain);  // It has a redundant path.
  for (int monitor : {577, 578, 592}) {
    frame.client.TakeAll();
    frame.client.Send(".IA" + std::to_string(monitor) + "\r");
    EXPECT_TRUE(frame.client.WaitFor(".E\r")) << monitor << " has no mode";
  }
}

// A row that names an ordinary output leaves it one. An output monitor's take of another output of
// the same card neither stops it nor, when the first take wins, is refused for it, and its table
// keeps what its crosspoint shows.
TEST(SignalPath, AMonitorRowThatNamesAnOutputLeavesItAnOutput) {
  for (const bool first_wins : {false, true}) {
    SCOPED_TRACE(first_wins ? "the first take wins" : "the last take wins");
    sim::RackOptions options = SlaveRack();
    std::string file = sim::FrameConfigFile(1) + "object OutputMonitor(8) { monDst = 30 }\n";
    if (first_wins) {
      file +=
          R"(object Exception(1) { exceptionType = "Monitoring Take Options" exceptionValue = 1 })";
    }
    options.card_files["FrameConfig.zeld"] = file;
    Rig rig(options);
    FrameBench frame(rig);
    frame.Take(5, 9);
    frame.Take(30, 4);   // as an output monitor's source, output 4, of the card of output 5
    frame.Take(577, 5);  // every other output monitor starts stopped
    EXPECT_EQ(frame.Trace(577), 9);
    EXPECT_EQ(frame.Interrogate(30), 4);
    EXPECT_EQ(frame.Trace(30), 4);
  }
}

// The standby executes the release without touching the cards, and nobody drives them meanwhile.
TEST(SignalPath, AMonitorReleasedWhileNobodyDrivesTheCardsGoesDarkOnceTheyAreDriven) {
  Rig rig(SlaveRack(2));
  FrameBench frame(rig);
  frame.Take(200, 33);
  frame.Take(577, 200);
  frame.Take(582, 21);
  ASSERT_EQ(frame.Trace(577), 33);

  rig.Control("power off top");
  frame.Connect(kBottomAddress);
  frame.Take(577, kNoSource);
  frame.AwaitCards();
  EXPECT_EQ(frame.Interrogate(578), kNoSource);
  EXPECT_EQ(frame.backplane.MonitorFeed(577), std::nullopt);
  EXPECT_EQ(frame.Trace(577), kDark);
  EXPECT_EQ(frame.Trace(582), 21);
}

// A new route memory names source 1 for every monitor destination. Rows that reach only their own
// side of the frame cannot show it from the other side, so those routes are stopped rather than led
// across over a link that another row uses; every channel shows what its pair is told, before and
// after that other row takes the link.
TEST(SignalPath, MonitorRoutesFromTheMemoryThatTheirRowsCannotMakeAreStopped) {
  Rig rig(SlaveRack());
  FrameBench frame(rig);
  const auto idle = [](int told) { return told == kNoSource || told == 65536; };
  const auto expect_channels_agree = [&] {
    for (int first = 577; first < 593; first += 2) {
      SCOPED_TRACE("monitor destinations " + std::to_string(first) + " and " +
                   std::to_string(first + 1));
      const std::optional<Feed> feed = frame.backplane.MonitorFeed(first);
      const int of_output = frame.Interrogate(first);
      const int of_input = frame.Interrogate(first + 1);
      if (!feed) {
        EXPECT_TRUE(idle(of_output) && idle(of_input)) << of_output << ", " << of_input;
      } else {
        EXPECT_EQ(feed->output ? of_output : of_input, feed->number);
        EXPECT_TRUE(idle(feed->output ? of_input : of_output));
      }
    }
  };
  expect_channels_agree();
  frame.Take(583, 1);
  expect_channels_agree();
}

TEST(Redundancy, OnlyAutomaticOutputsWithAGoodInputAndAGoodSpareMove) {
  Rig rig(SmallRouter());
  FrameBench frame(rig);
  enum Output { kBroken = 3, kManual, kNoInput, kBothBroken, kSound };
  for (int output = kBroken; output <= kSound; ++output) {
    frame.Take(output, 100 + output);
    if (output != kManual) frame.Take(output, kAutoMain, 'A');
  }
  frame.AwaitRedundancyChecks();

  for (const char* fault :
       {"break 1 3", "break 1 4", "signal 105 none", "break 1 6", "break 2 6"}) {
    ASSERT_EQ(rig.Control(fault), "ok");
  }
  const Time broken_at = rig.now();
  EXPECT_TRUE(frame.Tallies(kBroken, kAutoShadow, 'A', 10s));
  EXPECT_GE(rig.now() - broken_at, 2s);
  EXPECT_EQ(frame.Trace(kBroken), kDark);
  EXPECT_TRUE(frame.Tallies(kBroken, kAutoRed, 'A', 10s));
  EXPECT_GE(rig.now() - broken_at, 4s);
  rig.RunFor(3s);
  EXPECT_EQ(frame.Trace(kBroken), 103);
  EXPECT_EQ(frame.backplane.SelectedPath(kBroken), Path::kRedundant);
  // A shadow mode keeps the main path, with the redundant one made ready.
  EXPECT_EQ(frame.backplane.SelectedPath(kBothBroken), Path::kMain);
  EXPECT_EQ(frame.Interrogate(kManual, 'A'), kManualMain);
  EXPECT_EQ(frame.Interrogate(kNoInput, 'A'), kAutoMain);
  EXPECT_EQ(frame.Interrogate(kBothBroken, 'A'), kAutoShadow);

  // A shadowed output goes back by itself; one on its redundant path never does.
  rig.Control("mend 1 3");
  rig.Control("mend 1 6");
  EXPECT_TRUE(frame.Tallies(kBothBroken, kAutoMain, 'A'));
  rig.RunFor(3s);
  EXPECT_EQ(frame.Interrogate(kBroken, 'A'), kAutoRed);

  // A lost crosspoint card moves even an output whose input is missing.
  rig.Control("pull 65");
  EXPECT_TRUE(frame.Tallies(kNoInput, kAutoRed, 'A', 10s));
  EXPECT_TRUE(rig.RunUntil([&] { return frame.Trace(kSound) == 107; }, 5s));
  EXPECT_EQ(frame.Trace(kManual), kDark);
  EXPECT_EQ(frame.backplane.SelectedPath(kManual), Path::kMain);
  frame.Take(kManual, kManualRed, 'A');
  EXPECT_EQ(frame.Trace(kManual), 104);
  EXPECT_EQ(frame.backplane.SelectedPath(kManual), Path::kRedundant);
}

// A mode belongs to the output: one taken while the output has no source still moves its card to
// the path that it names, at once, and the old crosspoints carry on over that path.
TEST(Redundancy, AModeReachesTheCardWhetherOrNotTheOutputHasASource) {
  Rig rig(SmallRouter());
  FrameBench frame(rig);
  struct Case {
    int output;
    const char* clear;  // Lines that leave the output without a source, then take manual red.
  };
  const Case cases[] = {
      {7, ".SV7,0\r.SA7,2\r"},
      {8, ".SA8,2\r"},
      {9, ".MV9,0,A9,2\r"},
  };
  for (const Case& c : cases) {
    frame.Take(c.output, 5);
    frame.Take(c.output, kManualMain, 'A');
    ASSERT_EQ(frame.backplane.SelectedPath(c.output), Path::kMain);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    frame.client.TakeAll();
    frame.client.Send(c.clear);
    EXPECT_TRUE(frame.Tallies(c.output, kManualRed, 'A'));
    rig.RunFor(2ms);
    EXPECT_EQ(frame.backplane.SelectedPath(c.output), Path::kRedundant);
    EXPECT_EQ(rig.Control("break 1 " + std::to_string(c.output)), "ok");
    EXPECT_EQ(frame.Trace(c.output), 5);
  }
  EXPECT_EQ(frame.Interrogate(7, 'V'), kNoSource);
  EXPECT_EQ(frame.Interrogate(7, 'A'), kManualRed);
}

TEST(Redundancy, APriorityOutputTakesASharedPortFromAnAutomaticOneOnly) {
  Rig rig(SmallRouter(R"(object Exception(1) {
      exceptionType = "Xpt Redundancy Output Priority" exceptionValue = 1
      exceptionOutputStart = 1 exceptionOutputStop = 1 })"));
  FrameBench frame(rig);
  frame.Take(1, 11);
  frame.Take(2, 12);
  frame.Take(1, kAutoMain, 'A');
  frame.Take(2, kManualRed, 'A');
  frame.AwaitRedundancyChecks();

  rig.Control("break 1 1");
  EXPECT_FALSE(frame.Tallies(1, kAutoShadow, 'A', 6s));
  frame.Take(2, kAutoRed, 'A');
  EXPECT_TRUE(frame.Tallies(2, kAutoMain, 'A'));
  EXPECT_TRUE(frame.Tallies(1, kAutoRed, 'A'));
  rig.RunFor(10ms);
  EXPECT_EQ(frame.TraceAll(2), (std::vector{11, 12}));

  rig.Control("break 1 2");
  EXPECT_FALSE(frame.Tallies(2, kAutoShadow, 'A', 6s));
  EXPECT_EQ(frame.Trace(1), 11);
}

}  // namespace
}  // namespace zor::test
