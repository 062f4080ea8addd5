// Splits of the pair: the peer link is cut, for long enough that the standby may take control too,
// while the controller in control is given a source, a mode and a lock, or each of the two a
// monitor route; then it is mended. The controller that keeps control keeps its own table, puts it
// back on the cards and tells every port of both controllers; no port of it is told any other
// value.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/router_desk.h"

namespace zor::test {
namespace {

using enum sim::Position;

constexpr Time kRepairLimit = 15s;  // From the repair until everything agrees.
constexpr Time kShortestCut = 4s;
constexpr Time kLongestCut = 30s;
constexpr Time kCutStep = 1037ms;  // About a second, out of step with the arbiter.
constexpr Time kButtonHold = 2500ms;
constexpr Time kSureSplit = 15s;
constexpr Time kCardsQuiet = 4s;  // Without a crosspoint or a register written to any card.

// The values of one entry on the wire: a source or mode counted from 1, or a lock, 255 or 0.
enum class Level : char { kSource = 'V', kMode = 'A', kLock = 'B' };
using Entry = std::pair<Level, int>;  // With its destination, counted from 1.
using Table = std::map<Entry, int>;

Position Other(Position position) { return position == kTop ? kBottom : kTop; }
const char* Name(Position position) { return position == kTop ? "top" : "bottom"; }

// A Brimal client that remembers what the tallies have told it of each entry, and what they have
// told it since it last asked.
class Port {
 public:
  explicit Port(TcpClient client) : client_(std::move(client)) {}

  // The answer to a single interrogation, ".IV100", ".IA100" or ".BI300". An answer of a lock
  // reads like its tally, and counts as one.
  int Ask(Level level, int dest) {
    const char letter = static_cast<char>(level);
    const std::string query =
        level == Level::kLock ? ".BI" + Number(dest) : std::string(".I") + letter + Number(dest);
    const std::string answer = level == Level::kLock
                                   ? ".BA" + Number(dest) + ","
                                   : std::string(".A") + letter + Number(dest) + ",";
    Absorb();
    client_.Send(query + "\r");
    Absorb(client_.ReadUntil(answer));
    const std::string value = client_.ReadUntil("\r");
    if (level == Level::kLock) Absorb(answer + value);
    return std::atoi(value.c_str());
  }

  void Send(std::string_view text) { client_.Send(text); }
  bool WaitFor(std::string_view text) {
    const std::string read = client_.ReadUntil(text);
    Absorb(read);
    return read.ends_with(text);
  }

  // Reads all that has arrived.
  void Absorb() { Absorb(client_.TakeAll()); }
  const Table& told() {
    Absorb();
    return told_;
  }
  // Each entry with every value it has been told since the last call, in order.
  std::multimap<Entry, int> TakeRecent() {
    Absorb();
    return std::exchange(recent_, {});
  }

 private:
  static std::string Number(int dest) {
    std::array<char, 8> digits{};
    std::snprintf(digits.data(), digits.size(), "%03d", dest);
    return digits.data();
  }

  // Tallies: ".UV100,011", ".UVA100,004", ".BA300,255".
  void Absorb(std::string_view text) {
    for (size_t end = 0; (end = text.find('\r')) != std::string_view::npos;
         text.remove_prefix(end + 1)) {
      std::string_view line = text.substr(0, end);
      const bool lock = line.starts_with(".BA");
      if (!lock && !line.starts_with(".U")) continue;
      line.remove_prefix(lock ? 3 : 2);
      const size_t letters = lock ? 0 : line.find_first_not_of("VA");
      int dest = 0;
      int value = 0;
      if (letters == std::string_view::npos ||
          std::sscanf(std::string(line.substr(letters)).c_str(), "%d,%d", &dest, &value) != 2) {
        continue;
      }
      const auto note = [&](Level level) {
        told_[{level, dest}] = value;
        recent_.emplace(Entry{level, dest}, value);
      };
      if (lock) note(Level::kLock);
      if (line.substr(0, letters).find('V') != std::string_view::npos) note(Level::kSource);
      if (line.substr(0, letters).find('A') != std::string_view::npos) note(Level::kMode);
    }
  }

  TcpClient client_;
  Table told_;
  std::multimap<Entry, int> recent_;
};

enum class Start {
  kTop,     // The top card wins at the start.
  kBottom,  // The bottom card's button gives it control.
  // A system controller that only the bottom card hears makes it ask for control, and keep it
  // when both have taken it.
  kBottomHearsMore,
};

class SplitTest : public testing::TestWithParam<Start> {
 protected:
  explicit SplitTest(sim::FrameKind frame = sim::FrameKind::kSingle)
      : frame_(frame),
        rig_(SlavePair(frame)),
        heartbeat_(rig_.scheduler(), [this] { Heartbeat(); }) {}

  void SetUp() override {
    ASSERT_TRUE(desk_.WaitUntilSettled());
    for (const Position position : {kTop, kBottom}) {
      ports_.emplace(position, Port(desk_.Connect(position)));
    }
    if (GetParam() == Start::kBottom) {
      rig_.Control("button control press bottom");
      rig_.RunFor(kButtonHold);
      rig_.Control("button control release bottom");
    } else if (GetParam() == Start::kBottomHearsMore) {
      Heartbeat();
    }
    ASSERT_TRUE(rig_.RunUntil([&] { return DrivesAlone(kTop) || DrivesAlone(kBottom); }, 30s));
    rig_.RunFor(40s);  // The tallies of the start, or of the change of control.
    ASSERT_TRUE(DrivesAlone(GetParam() == Start::kTop ? kTop : kBottom));
  }

  bool DrivesAlone(Position position) const {
    return desk_.IsDriving(position) && !desk_.IsDriving(Other(position));
  }

  // Of one system controller, to the bottom card's operator port alone.
  void Heartbeat() {
    constexpr uint32_t kHeartbeatCall = 87;
    const std::vector<uint32_t> call = {7, 0, 2, 0x20000000, 2, kHeartbeatCall, 0, 0,
                                        0, 0, 0, 0x5c,       1};
    desk_.workstation().Udp(4000).SendTo("10.20.0.202", 17665, PackWords(call));
    heartbeat_.StartAfter(1s);
  }

  Port& port(Position position) { return ports_.at(position); }

  // The port was last told each entry's value in `table`; one that no tally told of an entry shows
  // what it was told at the start, which `start` has.
  void ExpectTold(Position position, const Table& table, const Table& start) {
    const Table& told = port(position).told();
    for (const auto& [entry, value] : table) {
      const auto seen = told.find(entry);
      EXPECT_EQ(seen != told.end() ? seen->second : start.at(entry), value)
          << "told " << static_cast<char>(entry.first) << entry.second;
    }
  }

  // With a reload asked of the top controller that long before the repair, so that its
  // activation may fall in the keeper's setting-up of the cards.
  void RoutesOfTheKeeperReachTheCardsAndEveryPort(std::optional<Time> reload_before_repair = {});
  // 10 to 12 s, which puts the activation 5 to 7 s after the repair.
  Time ReloadBeforeRepair() const { return 10s + static_cast<int>(GetParam()) * 1s; }

  const sim::FrameKind frame_;
  Rig rig_;
  RouterDesk desk_{rig_};
  sim::Timer heartbeat_;
  std::map<Position, Port> ports_;
};

// Per cut: one output is given a source and a mode, and another a lock, on the controller in
// control, just after the peer link has been cut.
TEST_P(SplitTest, TheControllerThatKeepsControlKeepsItsTable) {
  // The keeper's table, as far as the cuts have touched it, and what both had before.
  Table keeper;
  Table initial;
  int cut = 0;
  for (Time length = kShortestCut; length <= kLongestCut; length += kCutStep, ++cut) {
    const int output = 100 + cut;
    const int locked = 300 + cut;
    const int source = 11 + cut;
    const int mode = 2 + cut % 4;
    SCOPED_TRACE("cut " + std::to_string(cut) + " of " +
                 std::to_string(std::chrono::duration<double>(length).count()) + " s");
    ASSERT_TRUE(rig_.RunUntil([&] { return DrivesAlone(kTop) || DrivesAlone(kBottom); }, 30s));
    const Position first = DrivesAlone(kTop) ? kTop : kBottom;

    // What both had before: the keeper keeps it if it is not the one that was asked.
    const Table before = {
        {{Level::kSource, output}, port(first).Ask(Level::kSource, output)},
        {{Level::kMode, output}, port(first).Ask(Level::kMode, output)},
        {{Level::kLock, locked}, port(first).Ask(Level::kLock, locked)},
    };
    for (const auto& [entry, value] : before) {
      ASSERT_EQ(port(Other(first)).Ask(entry.first, entry.second), value);
    }
    ASSERT_NE(before.at({Level::kSource, output}), source);
    ASSERT_NE(before.at({Level::kMode, output}), mode);
    ASSERT_EQ(before.at({Level::kLock, locked}), 0);
    initial.insert(before.begin(), before.end());

    rig_.Control("net 1 loss 100");
    const Time cut_at = rig_.now();
    const std::string number = std::to_string(output);
    port(first).Send(".SV" + number + "," + std::to_string(source) + "\r.SA" + number + "," +
                     std::to_string(mode) + "\r.BL" + std::to_string(locked) + "\r");
    ASSERT_TRUE(port(first).WaitFor(".BA" + std::to_string(locked) + ",255\r"));
    rig_.RunFor(1s);
    ASSERT_EQ(desk_.Trace(output), source);
    rig_.RunFor(cut_at + length - rig_.now());

    // The standby takes control within two checks of the arbiter.
    const bool split = desk_.IsDriving(kTop) && desk_.IsDriving(kBottom);
    if (length >= kSureSplit) {
      EXPECT_TRUE(split) << "the standby never took control";
    }
    rig_.Control("net 1 loss 0");
    for (auto& [position, each] : ports_) each.TakeRecent();
    rig_.RunFor(kRepairLimit);

    ASSERT_TRUE(DrivesAlone(kTop) || DrivesAlone(kBottom)) << "nobody, or both, in control";
    const Position kept = DrivesAlone(kTop) ? kTop : kBottom;
    SCOPED_TRACE(std::string("the ") + Name(kept) + " kept control");
    if (kept == first) {
      keeper[{Level::kSource, output}] = source;
      keeper[{Level::kMode, output}] = mode;
      keeper[{Level::kLock, locked}] = 255;
    } else {
      keeper.insert(before.begin(), before.end());
    }

    for (const Position position : {kTop, kBottom}) {
      SCOPED_TRACE(Name(position));
      ExpectTold(position, keeper, initial);
      for (const Level level : {Level::kSource, Level::kMode}) {
        EXPECT_EQ(port(position).Ask(level, output), keeper.at({level, output}));
      }
      EXPECT_EQ(port(position).Ask(Level::kLock, locked), keeper.at({Level::kLock, locked}));
    }
    for (const auto& [entry, value] : keeper) {
      if (entry.first == Level::kSource) {
        EXPECT_EQ(desk_.Trace(entry.second), value) << "output " << entry.second;
      }
    }

    // The keeper's ports may hear their own table again, as the cards are set up, and no more.
    rig_.RunFor(5s);
    for (const auto& [entry, value] : port(kept).TakeRecent()) {
      const auto known = keeper.find(entry);
      if (known != keeper.end()) {
        EXPECT_EQ(value, known->second)
            << "told " << static_cast<char>(entry.first) << entry.second << " after the repair";
      }
    }
    if (testing::Test::HasFailure()) break;  // One cut's faults, not those of all that follow.
  }
}

// Monitor routes stop one another. Both pairs 581/582 and 583/584 are idle when the link is cut,
// and each controller routes one of them while both are in control, and gives outputs across the
// frames new sources, one of them a new mode. The one that keeps control sets its cards up again,
// re-taking each live route as the card that carries it comes, all through the sweep; the other,
// which has given control up, must still take over the idle pair of the keeper, whose route no
// re-take carries, and tell its ports, within the repair's limit. By then the channels and the
// outputs show the keeper's table.
void SplitTest::RoutesOfTheKeeperReachTheCardsAndEveryPort(
    std::optional<Time> reload_before_repair) {
  using Feed = sim::Backplane::Feed;
  using Path = sim::Backplane::Path;
  const bool full = frame_ == sim::FrameKind::kFull;
  const int first_monitor = desk_.backplane().outputs() + 1;
  const auto monitor = [&](int pair_index, bool input) {
    return first_monitor + 2 * pair_index + (input ? 1 : 0);
  };
  // Outputs for the output monitors, inputs for the input monitors, on cards from every part of
  // the frames; four rows show only their own side of the first frame.
  const std::map<int, int> live = {{monitor(0, false), full ? 800 : 100},
                                   {monitor(1, true), full ? 1100 : 91},
                                   {monitor(4, false), 289},
                                   {monitor(5, false), 505},
                                   {monitor(6, false), 415},
                                   {monitor(7, true), 541}};
  // Each routes a signal of the card that carries a live route, which that route then loses.
  struct SplitTakes {
    std::pair<int, int> monitor;
    int stops;                   // A destination of `live`.
    std::map<int, int> sources;  // By output.
    int manual_redundant;        // An output of `sources`.
  };
  const std::map<int, int> top_sources =
      full
          ? std::map<int, int>{{3, 40}, {300, 77}, {575, 9}, {700, 1000}, {1300, 600}, {1727, 1020}}
          : std::map<int, int>{{3, 40}, {160, 77}, {300, 12}, {575, 9}};
  const std::map<int, int> bottom_sources =
      full ? std::map<int, int>{{5, 41},     {290, 78},   {570, 10},
                                {701, 1001}, {1310, 601}, {1728, 1021}}
           : std::map<int, int>{{5, 41}, {150, 78}, {290, 13}, {570, 10}};
  const std::map<Position, SplitTakes> split_takes = {
      {kTop, {{monitor(2, false), full ? 801 : 101}, monitor(0, false), top_sources, 300}},
      {kBottom, {{monitor(3, true), full ? 1101 : 100}, monitor(1, true), bottom_sources, 290}},
  };
  const Position first = DrivesAlone(kTop) ? kTop : kBottom;
  // No source: each stops its partner.
  std::string lines = ".SV" + std::to_string(monitor(2, false)) + ",0\r.SV" +
                      std::to_string(monitor(3, false)) + ",0\r";
  for (const auto& [dest, source] : live) {
    lines += ".SV" + std::to_string(dest) + "," + std::to_string(source) + "\r";
  }
  for (const auto& [position, takes] : split_takes) {
    for (const auto& [output, source] : takes.sources) {
      lines += ".SV" + std::to_string(output) + "," + std::to_string(200 + output % 300) + "\r";
    }
  }
  port(first).Send(lines);
  rig_.RunFor(3s);
  Table before;
  for (int dest = first_monitor; dest < first_monitor + sim::Backplane::kMonitorDests; ++dest) {
    before[{Level::kSource, dest}] = port(first).Ask(Level::kSource, dest);
    ASSERT_EQ(port(Other(first)).Ask(Level::kSource, dest), before.at({Level::kSource, dest}))
        << "monitor destination " << dest;
  }
  for (int dest = monitor(2, false); dest <= monitor(3, true); ++dest) {
    const int told = before.at({Level::kSource, dest});
    ASSERT_TRUE(told == 10000 || told == 65536)
        << "monitor destination " << dest << " shows " << told;
  }
  for (const auto& [dest, source] : live) {
    ASSERT_EQ(before.at({Level::kSource, dest}), source);
    ASSERT_EQ(desk_.backplane().MonitorFeed(dest),
              (Feed{.output = dest % 2 == 1, .number = source}));
  }
  std::map<int, std::pair<std::optional<int>, std::optional<Path>>> outputs_before;
  for (const auto& [position, takes] : split_takes) {
    for (const auto& [output, source] : takes.sources) {
      before[{Level::kSource, output}] = port(first).Ask(Level::kSource, output);
      before[{Level::kMode, output}] = port(first).Ask(Level::kMode, output);
      ASSERT_NE(before.at({Level::kSource, output}), source) << "output " << output;
      outputs_before[output] = {desk_.Trace(output), desk_.backplane().SelectedPath(output)};
      ASSERT_EQ(outputs_before[output].first, before.at({Level::kSource, output}));
    }
  }

  rig_.Control("net 1 loss 100");
  ASSERT_TRUE(rig_.RunUntil([&] { return desk_.IsDriving(kTop) && desk_.IsDriving(kBottom); }, 30s))
      << "the standby never took control";
  for (auto& [position, each] : ports_) each.TakeRecent();
  for (const auto& [position, takes] : split_takes) {
    const std::string tally =
        std::to_string(takes.monitor.first) + "," + std::to_string(takes.monitor.second);
    std::string split_lines = ".SV" + tally + "\r";
    for (const auto& [output, source] : takes.sources) {
      split_lines += ".SV" + std::to_string(output) + "," + std::to_string(source) + "\r";
    }
    split_lines += ".SA" + std::to_string(takes.manual_redundant) + ",2\r";
    port(position).Send(split_lines);
    ASSERT_TRUE(port(position).WaitFor(".UV" + tally + "\r")) << Name(position);
  }
  rig_.RunFor(5s);
  if (reload_before_repair) {
    port(kTop).Send(".#12\r");
    rig_.RunFor(*reload_before_repair);
  }
  // Each has executed its own takes.
  for (const auto& [position, takes] : split_takes) {
    for (const auto& [output, source] : takes.sources) {
      EXPECT_EQ(port(position).Ask(Level::kSource, output), source) << "output " << output;
    }
  }
  // What the channels and the outputs show, from the repair until the cards have been set up.
  struct Shown {
    std::map<int, std::optional<Feed>> feeds;  // By monitor destination.
    std::map<int, std::pair<std::optional<int>, std::optional<Path>>> outputs;
    bool operator==(const Shown&) const = default;
  };
  const auto shown = [&] {
    Shown now;
    for (const auto& [entry, value] : before) {
      const int dest = entry.second;
      if (dest >= first_monitor) {
        now.feeds[dest] = desk_.backplane().MonitorFeed(dest);
      } else {
        now.outputs[dest] = {desk_.Trace(dest), desk_.backplane().SelectedPath(dest)};
      }
    }
    return now;
  };
  rig_.Control("net 1 loss 0");
  const Time repaired = rig_.now();
  std::vector<std::pair<Time, Shown>> seen;
  ASSERT_TRUE(rig_.RunUntil(
      [&] {
        seen.emplace_back(rig_.now() - repaired, shown());
        return rig_.now() - repaired >= kRepairLimit &&
               rig_.now() - desk_.last_set_up() > kCardsQuiet;
      },
      60s, 50ms));

  // The keeper's table, as its ports tell it once the pair has settled.
  ASSERT_TRUE(DrivesAlone(kTop) || DrivesAlone(kBottom)) << "nobody, or both, in control";
  const Position kept = DrivesAlone(kTop) ? kTop : kBottom;
  SCOPED_TRACE(std::string("the ") + Name(kept) + " kept control");
  const SplitTakes& kept_takes = split_takes.at(kept);
  const SplitTakes& lost_takes = split_takes.at(Other(kept));
  const auto [kept_dest, kept_source] = kept_takes.monitor;
  const auto [lost_dest, lost_source] = lost_takes.monitor;

  // The keeper's table is what it executed: its own routes, of which the monitor route stopped its
  // partner, and the others as they were.
  Table keeper;
  for (const auto& [entry, value] : before) {
    keeper[entry] = entry.first == Level::kSource ? port(kept).Ask(Level::kSource, entry.second)
                                                  : port(kept).Ask(Level::kMode, entry.second);
  }
  EXPECT_EQ(keeper.at({Level::kSource, kept_dest}), kept_source);
  EXPECT_EQ(keeper.at({Level::kSource, lost_dest}), before.at({Level::kSource, lost_dest}));
  for (const auto& [dest, source] : live) {
    const int told = keeper.at({Level::kSource, dest});
    if (dest == kept_takes.stops) {
      EXPECT_TRUE(told == 10000 || told == 65536) << "monitor destination " << dest << ": " << told;
    } else {
      EXPECT_EQ(told, source) << "monitor destination " << dest;
    }
  }
  for (const auto& [output, source] : kept_takes.sources) {
    EXPECT_EQ(keeper.at({Level::kSource, output}), source) << "output " << output;
  }
  // An activation takes every output to its default mode.
  if (!reload_before_repair) {
    EXPECT_EQ(keeper.at({Level::kMode, kept_takes.manual_redundant}), 2);
  }
  for (const auto& [output, source] : lost_takes.sources) {
    EXPECT_EQ(keeper.at({Level::kSource, output}), before.at({Level::kSource, output}))
        << "output " << output;
    EXPECT_EQ(keeper.at({Level::kMode, output}), before.at({Level::kMode, output}))
        << "output " << output;
  }

  for (const Position position : {kTop, kBottom}) {
    SCOPED_TRACE(Name(position));
    ExpectTold(position, keeper, before);
    for (const auto& [entry, value] : keeper) {
      EXPECT_EQ(port(position).Ask(entry.first, entry.second), value)
          << "asked " << static_cast<char>(entry.first) << entry.second;
    }
  }

  // Within the repair's limit the channels and the outputs show the keeper's table, and keep it.
  // An idle pair shows nothing; an output keeps the leg that it had, unless the keeper chose the
  // redundant one.
  Shown expected;
  for (const auto& [entry, value] : keeper) {
    const int dest = entry.second;
    const bool idle = value == 10000 || value == 65536;
    if (dest >= first_monitor) {
      expected.feeds[dest] =
          idle ? std::nullopt : std::optional(Feed{.output = dest % 2 == 1, .number = value});
    } else if (entry.first == Level::kSource) {
      expected.outputs[dest].first = value;
    } else {
      expected.outputs[dest].second =
          value == 2 && !full ? Path::kRedundant : outputs_before.at(dest).second;
    }
  }
  // Both of a pair show the same channel.
  for (const auto& [dest, feed] : expected.feeds) {
    if (feed) expected.feeds[dest % 2 == 1 ? dest + 1 : dest - 1] = feed;
  }
  EXPECT_EQ(seen.back().second, expected);
  const std::pair<Time, Shown>* last_wrong = nullptr;
  for (const auto& sample : seen) {
    if (sample.second != expected) last_wrong = &sample;
  }
  if (last_wrong != nullptr && last_wrong->first >= kRepairLimit) {
    ADD_FAILURE() << "the cards differ from the keeper's table "
                  << std::chrono::duration<double>(last_wrong->first).count()
                  << " s after the repair";
    for (const auto& [dest, feed] : last_wrong->second.feeds) {
      EXPECT_EQ(feed, expected.feeds.at(dest)) << "monitor destination " << dest;
    }
    for (const auto& [output, on_air] : last_wrong->second.outputs) {
      EXPECT_EQ(on_air, expected.outputs.at(output)) << "output " << output;
    }
  }

  // Since the cut, the keeper's ports have heard nothing of the routes that only the other was
  // asked, and since the repair's limit no port has heard anything but the keeper's table.
  const std::multimap<Entry, int> heard = port(kept).TakeRecent();
  std::map<int, int> lost_sources = lost_takes.sources;
  lost_sources.insert(lost_takes.monitor);
  for (const auto& [dest, source] : lost_sources) {
    const auto [from, to] = heard.equal_range({Level::kSource, dest});
    for (auto tally = from; tally != to; ++tally) EXPECT_NE(tally->second, source) << dest;
  }
  for (const Position position : {kTop, kBottom}) {
    for (const auto& [entry, value] : port(position).told()) {
      if (keeper.contains(entry)) {
        EXPECT_EQ(value, keeper.at(entry))
            << "told " << static_cast<char>(entry.first) << entry.second;
      }
    }
  }
}

TEST_P(SplitTest, RoutesOfTheControllerThatKeepsControlReachTheCardsAndEveryPort) {
  RoutesOfTheKeeperReachTheCardsAndEveryPort();
}

class FullFrameSplitTest : public SplitTest {
 protected:
  FullFrameSplitTest() : SplitTest(sim::FrameKind::kFull) {}
};

TEST_P(FullFrameSplitTest, RoutesOfTheControllerThatKeepsControlReachTheCardsAndEveryPort) {
  RoutesOfTheKeeperReachTheCardsAndEveryPort();
}

// The top's new configuration is activated as the cards are being set up again after the repair,
// which starts that setting-up again; it still puts first what is on air.
TEST_P(SplitTest, RoutesOfTheKeeperReachTheCardsThroughAnActivation) {
  RoutesOfTheKeeperReachTheCardsAndEveryPort(ReloadBeforeRepair());
}

TEST_P(FullFrameSplitTest, RoutesOfTheKeeperReachTheCardsThroughAnActivation) {
  RoutesOfTheKeeperReachTheCardsAndEveryPort(ReloadBeforeRepair());
}

std::string StartName(const testing::TestParamInfo<Start>& info) {
  constexpr std::array<const char*, 3> kNames = {"Top", "Bottom", "BottomHearsMore"};
  return kNames.at(static_cast<size_t>(info.param));
}

INSTANTIATE_TEST_SUITE_P(InControlAtTheStart, SplitTest,
                         testing::Values(Start::kTop, Start::kBottom, Start::kBottomHearsMore),
                         StartName);
INSTANTIATE_TEST_SUITE_P(InControlAtTheStart, FullFrameSplitTest,
                         testing::Values(Start::kTop, Start::kBottom, Start::kBottomHearsMore),
                         StartName);

}  // namespace
}  // namespace zor::test
