// What is on air while a controller sets its cards up: after a change of control by the button or
// by a fail-over, takes told meanwhile reach the cards within a second of LED 2, whatever card the
// set-up has reached, monitor routes too; a card fitted while no controller was in control shows
// the table soon after LED 2; and after a split, a controller in control whose peer falls silent
// puts its own table back on the cards, whether or not the peer is heard again.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/board/fpga.h"
#include "tests/support/router_desk.h"

namespace zor::test {
namespace {

using enum sim::Position;
using Feed = sim::Backplane::Feed;

constexpr int kInControlLed = 2;
constexpr Time kOnAirLimit = 1s;    // From LED 2, or from the take if it comes later.
constexpr Time kRepairLimit = 15s;  // From the repair, the peer falling silent, or LED 2.
constexpr Time kSample = 5ms;

template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

Position Other(Position position) { return position == kTop ? kBottom : kTop; }
const char* Name(Position position) { return position == kTop ? "top" : "bottom"; }

class OnAirTest : public testing::Test {
 protected:
  explicit OnAirTest(sim::FrameKind frame) : rig_(SlavePair(frame)) {}

  void SetUp() override {
    ASSERT_TRUE(desk_.WaitUntilSettled());
    for (const Position position : {kTop, kBottom})
      clients_.emplace(position, desk_.Connect(position));
  }

  bool Led(Position position) {
    sim::Controller& controller = position == kTop ? rig_.top() : rig_.bottom();
    return controller.device<sim::Fpga>().led(kInControlLed);
  }
  bool DrivesAlone(Position position) const {
    return desk_.IsDriving(position) && !desk_.IsDriving(Other(position));
  }
  TcpClient& client(Position position) { return clients_.at(position); }

  // Runs the rack until `end`, looking every 50 ms, after `step`, whether the cards are `right`.
  // Returns since when they have been without a break, if they are at the end.
  template <typename Step, typename Right>
  std::optional<Time> RightSince(Time end, Step step, Right right) {
    std::optional<Time> since;
    while (rig_.now() < end) {
      step();
      if (!right()) {
        since.reset();
      } else if (!since) {
        since = rig_.now();
      }
      rig_.RunFor(50ms);
    }
    return since;
  }

  // Makes the bottom controller the one in control, by its button.
  void HandOverToBottom() {
    rig_.Control("button control press bottom");
    ASSERT_TRUE(rig_.RunUntil([&] { return Led(kBottom); }, 5s));
    rig_.Control("button control release bottom");
    ASSERT_TRUE(desk_.WaitUntilSettled());
  }

  Rig rig_;
  RouterDesk desk_{rig_};
  std::map<Position, TcpClient> clients_;
};

// A rack of the frame that the case names.
template <typename Case>
class CaseTest : public OnAirTest, public testing::WithParamInterface<Case> {
 protected:
  CaseTest() : OnAirTest(testing::WithParamInterface<Case>::GetParam().frame) {}
};

// ---- Takes told while control changes hands.

struct Take {
  Time at;  // After the change began.
  Position on;
  int dest;
  int source;
  std::optional<Feed> feed = {};  // What the channel of a monitor destination shows then.
};

enum class Change { kButton, kFailOver };

struct HandOverCase {
  const char* name;
  sim::FrameKind frame;
  Change change;
  Time first_take;  // After the change began.
  Time between;
};

using HandOverTest = CaseTest<HandOverCase>;

// The top hands control over to the bottom while 30 outputs and two monitor destinations are taken,
// by turns on either controller, each take a new source. Each is on air within a second of LED 2 of
// the bottom, or of being made if that is later, and stays so.
TEST_P(HandOverTest, TakesToldMeanwhileAreOnAirWithinASecondOfLed2) {
  const HandOverCase& test = GetParam();
  const bool full = test.frame == sim::FrameKind::kFull;
  std::vector<Take> takes;
  for (int i = 0; i < 30; ++i) {
    const int dest = (full ? 1100 : 300) + i;
    const int source = 1 + (desk_.Trace(dest).value_or(0) + 37 + i) % 500;
    takes.push_back(
        {test.first_take + i * test.between, i % 2 == 0 ? kTop : kBottom, dest, source});
  }
  // And a monitor route on either side, an input and an output, which each stop their partners.
  const int first_monitor = desk_.backplane().outputs() + 1;
  const Take monitors[] = {
      {test.first_take + 5 * test.between, kBottom, first_monitor + 1, 433, Feed{false, 433}},
      {test.first_take + 15 * test.between, kTop, first_monitor + 2, 77, Feed{true, 77}},
  };
  for (const Take& take : monitors) {
    ASSERT_NE(desk_.backplane().MonitorFeed(take.dest), take.feed);
    takes.insert(std::ranges::find_if(takes, [&](const Take& t) { return t.at > take.at; }), take);
  }
  const Time began = rig_.now();
  if (test.change == Change::kButton) {
    rig_.Control("button control press bottom");
  } else {
    rig_.Control("power off top");
  }
  std::optional<Time> led;
  std::map<int, Time> sent;    // By destination.
  std::map<int, Time> on_air;  // Since when it has shown its take without a break.
  size_t next = 0;
  const Time end = began + test.first_take + 30 * test.between + 20s;
  bool released = false;
  while (rig_.now() < end) {
    if (!led && Led(kBottom)) led = rig_.now();
    if (test.change == Change::kButton && !released && led && next == takes.size()) {
      rig_.Control("button control release bottom");
      released = true;
    }
    while (next < takes.size() && rig_.now() - began >= takes[next].at) {
      const Take& take = takes[next++];
      if (take.on == kTop && test.change == Change::kFailOver) {
        client(kBottom).Send(".SV" + std::to_string(take.dest) + "," + std::to_string(take.source) +
                             "\r");
      } else {
        client(take.on).Send(".SV" + std::to_string(take.dest) + "," + std::to_string(take.source) +
                             "\r");
      }
      sent[take.dest] = rig_.now();
    }
    for (const auto& [dest, time] : sent) {
      const Take& take = *std::ranges::find(takes, dest, &Take::dest);
      const bool shown = take.feed ? desk_.backplane().MonitorFeed(dest) == take.feed
                                   : desk_.Trace(dest) == take.source;
      if (!shown) {
        on_air.erase(dest);
      } else if (!on_air.contains(dest)) {
        on_air[dest] = rig_.now();
      }
    }
    rig_.RunFor(kSample);
  }
  ASSERT_TRUE(led) << "the bottom never took control";
  for (const Take& take : takes) {
    SCOPED_TRACE("destination " + std::to_string(take.dest));
    ASSERT_TRUE(on_air.contains(take.dest)) << "never on air";
    const Time from = std::max(*led, sent.at(take.dest));
    EXPECT_LE(on_air.at(take.dest) - from, kOnAirLimit)
        << "on air " << std::chrono::duration<double>(on_air.at(take.dest) - *led).count()
        << " s after LED 2";
  }
  for (const Take& take : takes) {
    EXPECT_NE(VideoTallies(client(kBottom).received()).count(take.dest), 0u);
  }
}

const HandOverCase kHandOvers[] = {
    {"ButtonSingle", sim::FrameKind::kSingle, Change::kButton, 1600ms, 30ms},
    {"ButtonSingleFast", sim::FrameKind::kSingle, Change::kButton, 1700ms, 10ms},
    {"ButtonFull", sim::FrameKind::kFull, Change::kButton, 1600ms, 30ms},
    {"FailOverSingle", sim::FrameKind::kSingle, Change::kFailOver, 2s, 200ms},
    {"FailOverFull", sim::FrameKind::kFull, Change::kFailOver, 2s, 200ms},
};
INSTANTIATE_TEST_SUITE_P(Changes, HandOverTest, testing::ValuesIn(kHandOvers),
                         CaseName<HandOverCase>);

// ---- Monitor routes taken while the cards are set up.

struct MonitorCase {
  const char* name;
  sim::FrameKind frame;
  // The set-up that runs: of the bottom, which gains control by its button, or of the top, which
  // keeps control after a split of the pair.
  bool after_split;
  Time after_change;  // After the bottom's LED 2 lit, or went out.
  int pair;           // 0 to 3, which reach every signal.
  bool input;
  int source;
};

using MonitorDuringSetUpTest = CaseTest<MonitorCase>;

// A monitor route taken on the controller in control while it sets its cards up reaches the
// monitor channel when it is told, as it would with no set-up running, whatever card the set-up
// has reached; and the set-up leaves it there.
TEST_P(MonitorDuringSetUpTest, ReachesItsChannelAtOnce) {
  const MonitorCase& test = GetParam();
  const int dest = desk_.backplane().outputs() + 1 + 2 * test.pair + (test.input ? 1 : 0);
  const Feed feed = {.output = !test.input, .number = test.source};
  ASSERT_NE(desk_.backplane().MonitorFeed(dest), feed);

  const Position driver = test.after_split ? kTop : kBottom;
  if (test.after_split) {
    rig_.Control("net 1 loss 100");
    ASSERT_TRUE(rig_.RunUntil([&] { return Led(kBottom); }, 30s)) << "no split";
    rig_.RunFor(5s);
    rig_.Control("net 1 loss 0");
    ASSERT_TRUE(rig_.RunUntil([&] { return !Led(kBottom); }, 30s)) << "both keep control";
  } else {
    rig_.Control("button control press bottom");
    ASSERT_TRUE(rig_.RunUntil([&] { return Led(kBottom); }, 5s));
    rig_.Control("button control release bottom");
  }
  rig_.RunFor(test.after_change);
  const std::string tally = ".UV" + std::to_string(dest) + "," + (test.source < 100 ? "0" : "") +
                            (test.source < 10 ? "0" : "") + std::to_string(test.source) + "\r";
  client(driver).TakeAll();
  client(driver).Send(".SV" + std::to_string(dest) + "," + std::to_string(test.source) + "\r");
  const Time taken = rig_.now();
  ASSERT_TRUE(client(driver).WaitFor(tally));
  const Time told = rig_.now();
  ASSERT_TRUE(rig_.RunUntil([&] { return desk_.backplane().MonitorFeed(dest) == feed; }, 20s));
  // Its packets go out before its tally.
  EXPECT_LE(rig_.now() - told, kSample)
      << "on air " << std::chrono::duration<double>(rig_.now() - told).count()
      << " s after its tally";
  EXPECT_LE(told - taken, 500ms);
  ASSERT_TRUE(desk_.WaitUntilSettled());
  EXPECT_EQ(desk_.backplane().MonitorFeed(dest), feed);
  EXPECT_TRUE(DrivesAlone(driver));
}

const MonitorCase kMonitorCases[] = {
    {"SingleInput", sim::FrameKind::kSingle, false, 1s, 0, true, 565},
    {"SingleOutputEarly", sim::FrameKind::kSingle, false, 300ms, 1, false, 433},
    {"SingleInputLate", sim::FrameKind::kSingle, false, 2500ms, 3, true, 17},
    {"FullInput", sim::FrameKind::kFull, false, 1s, 2, true, 565},
    {"FullOutputOfTheSecondCrosspoint", sim::FrameKind::kFull, false, 1500ms, 0, false, 800},
    {"SingleInputAfterASplit", sim::FrameKind::kSingle, true, 500ms, 0, true, 300},
    {"FullOutputAfterASplit", sim::FrameKind::kFull, true, 1s, 2, false, 565},
    {"SingleInputSettled", sim::FrameKind::kSingle, false, 30s, 3, true, 17},
};
INSTANTIATE_TEST_SUITE_P(Routes, MonitorDuringSetUpTest, testing::ValuesIn(kMonitorCases),
                         CaseName<MonitorCase>);

// ---- A card fitted while no controller is in control.

struct RefitCase {
  const char* name;
  int slot;          // A double-density output card of the second frame.
  int first_output;  // Of its first block; the second lies a frame's worth of signals higher.
  bool peer_back;    // The top is switched on again at once: the bottom sets the cards up again.
};

class RefitTest : public OnAirTest, public testing::WithParamInterface<RefitCase> {
 protected:
  RefitTest() : OnAirTest(sim::FrameKind::kFull) {}
};

// The top, in control, loses power, and a card is swapped for a blank one before the bottom takes
// control. Every output of the new card, in both its blocks, shows the bottom's table within the
// set-up's limit of its LED 2, and stays so, also when the top comes back and the set-up begins
// again; whichever position the sweep has reached.
TEST_P(RefitTest, EveryOutputOfTheNewCardIsOnAirWithinTheSetUpsLimit) {
  const RefitCase& test = GetParam();
  constexpr int kBlock = 18;
  const int second_block = test.first_output + desk_.backplane().outputs() / 3;
  std::map<int, int> sources;  // By output.
  for (int i = 0; i < kBlock; ++i) {
    for (const int output : {test.first_output + i, second_block + i}) {
      const int source = 1 + (desk_.Trace(output).value_or(0) + 41 + i) % 900;
      sources[output] = source;
      client(kTop).Send(".SV" + std::to_string(output) + "," + std::to_string(source) + "\r");
    }
  }
  rig_.RunFor(2s);
  for (const auto& [output, source] : sources) ASSERT_EQ(desk_.Trace(output), source) << output;

  const std::string slot = std::to_string(test.slot);
  for (const std::string& command : {std::string("power off top"), "pull " + slot, "fit " + slot}) {
    rig_.Control(command);
    rig_.RunFor(50ms);
  }
  if (test.peer_back) rig_.Control("power on top");
  ASSERT_TRUE(rig_.RunUntil([&] { return Led(kBottom); }, 30s)) << "no fail-over";
  const Time led = rig_.now();
  const std::optional<Time> right_since = RightSince(
      led + 45s, [] {},
      [&] {
        return std::ranges::all_of(
            sources, [&](const auto& entry) { return desk_.Trace(entry.first) == entry.second; });
      });
  ASSERT_TRUE(right_since) << "the new card never shows the table";
  EXPECT_LE(*right_since - led, kRepairLimit)
      << "right " << std::chrono::duration<double>(*right_since - led).count() << " s after LED 2";
  EXPECT_TRUE(DrivesAlone(kBottom));
}

const RefitCase kRefits[] = {
    {"SecondFrame", 159, 1045, false},
    {"LastOfTheSecondFramePeerBack", 164, 1135, true},
};
INSTANTIATE_TEST_SUITE_P(Cards, RefitTest, testing::ValuesIn(kRefits), CaseName<RefitCase>);

// ---- The survivor of a split.

struct SurvivorCase {
  const char* name;
  sim::FrameKind frame;
  Position keeper;
  std::optional<Time> peer_back;  // After the repair; never if none.
};

using SurvivorTest = CaseTest<SurvivorCase>;

// The keeper is given a source while the peer link is cut; the peer then takes control too and
// sets the cards up from its own table. It is switched off, and the link is mended: the keeper,
// alone in control, has the cards show its table within the repair's limit, and keeps them so,
// when the peer comes back as standby too.
TEST_P(SurvivorTest, PutsItsTableBackOnTheCardsOnceThePeerIsSilent) {
  const SurvivorCase& test = GetParam();
  const Position keeper = test.keeper;
  const Position peer = Other(keeper);
  if (keeper == kBottom) HandOverToBottom();
  ASSERT_TRUE(DrivesAlone(keeper));
  const int output = 2;
  const int first = 102;
  const int second = 276;
  client(keeper).Send(".SV2,102\r");
  ASSERT_TRUE(client(keeper).WaitFor(".UV002,102\r"));
  rig_.RunFor(1s);
  ASSERT_EQ(desk_.Trace(output), first);

  rig_.Control("net 1 loss 100");
  rig_.RunFor(100ms);
  client(keeper).Send(".SV2,276\r");
  ASSERT_TRUE(client(keeper).WaitFor(".UV002,276\r"));
  rig_.RunFor(1s);
  ASSERT_EQ(desk_.Trace(output), second);
  ASSERT_TRUE(rig_.RunUntil([&] { return desk_.IsDriving(peer); }, 30s)) << "no split";
  rig_.RunFor(20s);  // The peer sets the cards up from its table.
  ASSERT_EQ(desk_.Trace(output), first) << "the peer did not set the cards up";

  rig_.Control(std::string("power off ") + Name(peer));
  rig_.RunFor(300ms);
  rig_.Control("net 1 loss 0");
  const Time repaired = rig_.now();
  bool back = false;
  const std::optional<Time> right_since = RightSince(
      repaired + test.peer_back.value_or(0s) + 60s,
      [&] {
        if (test.peer_back && !back && rig_.now() - repaired >= *test.peer_back) {
          rig_.Control(std::string("power on ") + Name(peer));
          back = true;
        }
      },
      [&] { return desk_.Trace(output) == second; });
  ASSERT_TRUE(right_since) << "the cards show the peer's table for good";
  EXPECT_LE(*right_since - repaired, kRepairLimit)
      << "right " << std::chrono::duration<double>(*right_since - repaired).count()
      << " s after the repair";
  EXPECT_TRUE(DrivesAlone(keeper));
  client(keeper).TakeAll();
  EXPECT_EQ(RouterDesk::Ask(client(keeper), ".IV2"), ".AV002,276");
}

const SurvivorCase kSurvivors[] = {
    {"TopKeepsSingle", sim::FrameKind::kSingle, kTop, std::nullopt},
    {"BottomKeepsSingle", sim::FrameKind::kSingle, kBottom, std::nullopt},
    {"TopKeepsSinglePeerBack", sim::FrameKind::kSingle, kTop, 40s},
    {"TopKeepsFull", sim::FrameKind::kFull, kTop, std::nullopt},
    {"BottomKeepsFullPeerBack", sim::FrameKind::kFull, kBottom, 40s},
};
INSTANTIATE_TEST_SUITE_P(Splits, SurvivorTest, testing::ValuesIn(kSurvivors),
                         CaseName<SurvivorCase>);

}  // namespace
}  // namespace zor::test
