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
  SplitTest() : rig_(SlavePair()), heartbeat_(rig_.scheduler(), [this] { Heartbeat(); }) {}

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
// and each controller routes one of them while both are in control. The one that keeps control sets
// its cards up again, re-taking each live route as the card that carries it comes, all through the
// sweep; the other, which has given control up, must still take over the idle pair of the keeper,
// whose route no re-take carries, and tell its ports, within the repair's limit.
TEST_P(SplitTest, MonitorRoutesOfTheControllerThatKeepsControlReachTheCardsAndEveryPort) {
  using Feed = sim::Backplane::Feed;
  // Outputs for the odd destinations, inputs for the even ones, on cards from every part of the
  // frame; four rows show only their own side of it.
  const std::map<int, int> live = {{577, 1},   {580, 91},  {585, 289},
                                   {587, 505}, {589, 415}, {592, 541}};
  const std::map<Position, std::pair<int, int>> split_takes = {{kTop, {581, 163}},
                                                               {kBottom, {583, 469}}};
  const Position first = DrivesAlone(kTop) ? kTop : kBottom;
  std::string lines = ".SV581,0\r.SV583,0\r";  // No source: each stops its partner.
  for (const auto& [dest, source] : live) {
    lines += ".SV" + std::to_string(dest) + "," + std::to_string(source) + "\r";
  }
  port(first).Send(lines);
  rig_.RunFor(3s);
  Table before;
  for (int dest = 577; dest <= 592; ++dest) {
    before[{Level::kSource, dest}] = port(first).Ask(Level::kSource, dest);
    ASSERT_EQ(port(Other(first)).Ask(Level::kSource, dest), before.at({Level::kSource, dest}))
        << "monitor destination " << dest;
  }
  for (int dest = 581; dest <= 584; ++dest) {
    const int told = before.at({Level::kSource, dest});
    ASSERT_TRUE(told == 10000 || told == 65536)
        << "monitor destination " << dest << " shows " << told;
  }
  for (const auto& [dest, source] : live) {
    ASSERT_EQ(before.at({Level::kSource, dest}), source);
    ASSERT_EQ(desk_.backplane().MonitorFeed(dest),
              (Feed{.output = dest % 2 == 1, .number = source}));
  }

  rig_.Control("net 1 loss 100");
  ASSERT_TRUE(rig_.RunUntil([&] { return desk_.IsDriving(kTop) && desk_.IsDriving(kBottom); }, 30s))
      << "the standby never took control";
  for (auto& [position, each] : ports_) each.TakeRecent();
  for (const auto& [position, take] : split_takes) {
    const std::string tally = std::to_string(take.first) + "," + std::to_string(take.second);
    port(position).Send(".SV" + tally + "\r");
    ASSERT_TRUE(port(position).WaitFor(".UV" + tally + "\r")) << Name(position);
  }
  rig_.RunFor(5s);
  rig_.Control("net 1 loss 0");
  rig_.RunFor(kRepairLimit);

  ASSERT_TRUE(DrivesAlone(kTop) || DrivesAlone(kBottom)) << "nobody, or both, in control";
  const Position kept = DrivesAlone(kTop) ? kTop : kBottom;
  SCOPED_TRACE(std::string("the ") + Name(kept) + " kept control");
  const auto [kept_dest, kept_source] = split_takes.at(kept);
  const auto [lost_dest, lost_source] = split_takes.at(Other(kept));

  // The keeper's table is what it executed: its own route, which stopped its partner, and the other
  // pair as it was.
  Table keeper;
  for (int dest = 577; dest <= 592; ++dest) {
    keeper[{Level::kSource, dest}] = port(kept).Ask(Level::kSource, dest);
  }
  EXPECT_EQ(keeper.at({Level::kSource, kept_dest}), kept_source);
  EXPECT_EQ(keeper.at({Level::kSource, lost_dest}), before.at({Level::kSource, lost_dest}));
  for (const auto& [dest, source] : live) EXPECT_EQ(keeper.at({Level::kSource, dest}), source);

  for (const Position position : {kTop, kBottom}) {
    SCOPED_TRACE(Name(position));
    ExpectTold(position, keeper, before);
    for (const auto& [entry, value] : keeper) {
      EXPECT_EQ(port(position).Ask(Level::kSource, entry.second), value)
          << "asked " << entry.second;
    }
  }

  // The keeper's setting-up of the cards, which began when the other gave control up, ends with
  // the monitor cards: then every channel shows the keeper's table.
  ASSERT_TRUE(rig_.RunUntil([&] { return rig_.now() - desk_.last_set_up() > kCardsQuiet; }, 30s));
  EXPECT_EQ(desk_.backplane().MonitorFeed(kept_dest),
            (Feed{.output = true, .number = kept_source}));
  EXPECT_EQ(desk_.backplane().MonitorFeed(lost_dest), std::nullopt);
  for (const auto& [dest, source] : live) {
    EXPECT_EQ(desk_.backplane().MonitorFeed(dest),
              (Feed{.output = dest % 2 == 1, .number = source}))
        << "monitor destination " << dest;
  }

  // Since the cut, the keeper's ports have heard nothing of the route that only the other was
  // asked, and since the repair's limit no port has heard anything but the keeper's table.
  const std::multimap<Entry, int> heard = port(kept).TakeRecent();
  const auto [from, to] = heard.equal_range({Level::kSource, lost_dest});
  for (auto tally = from; tally != to; ++tally) EXPECT_NE(tally->second, lost_source);
  for (const Position position : {kTop, kBottom}) {
    for (const auto& [entry, value] : port(position).told()) {
      if (keeper.contains(entry)) {
        EXPECT_EQ(value, keeper.at(entry)) << "told " << entry.second;
      }
    }
  }
}

std::string StartName(const testing::TestParamInfo<Start>& info) {
  constexpr std::array<const char*, 3> kNames = {"Top", "Bottom", "BottomHearsMore"};
  return kNames.at(static_cast<size_t>(info.param));
}

INSTANTIATE_TEST_SUITE_P(InControlAtTheStart, SplitTest,
                         testing::Values(Start::kTop, Start::kBottom, Start::kBottomHearsMore),
                         StartName);

}  // namespace
}  // namespace zor::test
