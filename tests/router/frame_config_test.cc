/*
 * Feeds short configuration texts through the parser and CFrameConfigSemantics into a CFrameConfig
 * bank, then checks the bank's checksum and fields. The fixture keeps one bank and one reader for
 * a whole test, and Load must run before the bank is read. Comparing a text's checksum with that
 * of an empty text shows whether a summed setting changed; fields outside the sum are compared
 * directly. The texts count rows and outputs from 1, while several of the bank's accessors count
 * from 0. The last test uses no bank and checks how ConfigPeers weighs what its peers report.
 */
#include "router/config/frame_config.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "router/config/config_peers.h"
#include "router/config/frame_config_reader.h"
#include "tests/support/zeld_text.h"

namespace zor {
namespace {

using std::string;
using Numbers = std::vector<size_t>;

class FrameConfigTest : public testing::Test {
 protected:
  // Returns the checksum.
  uint16_t Load(const string& text) {
    // Begin comes first because bank and reader_ outlive the call and could otherwise carry
    // settings over from an earlier text. A parse failure is reported without ending the test, so
    // the checksum is then that of whatever had been read.
    reader_.Begin(bank);
    EXPECT_EQ(test::ParseText(text, reader_), Parser::kOk) << text;
    bank.ComputeChecksum();
    return bank.GetChecksum();
  }

  CFrameConfig bank{};

 private:
  CFrameConfigSemantics reader_;
};

// The leading blank lets the result follow a value or another range directly. The bounds are not
// checked, so a test can also write a range that runs backwards, such as 9 to 3.
string Range(const string& side, int start, int stop) {
  return " exception" + side + "Start = " + std::to_string(start) + " exception" + side +
         "Stop = " + std::to_string(stop);
}

// The index is 1 in every object, so a text with several exceptions repeats it. The tests rely on
// the type alone to select the setting, and on repeated indices not replacing one another.
string Exception(const string& type, int value, const string& ranges = "") {
  return "obj Exception(1) { exceptionType = \"" + type +
         "\" exceptionValue = " + std::to_string(value) + ranges + " }\n";
}

// The elements, counted from 1, that hold `value`.
Numbers Holding(std::span<const uint8_t> table, uint8_t value) {
  Numbers numbers;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] == value) numbers.push_back(i + 1);
  }
  return numbers;
}

// Both figures were computed apart from this code, over the 98,000-byte big-endian image of the
// bank. The second file gives every table different contents, so it also checks where each key
// goes.
TEST_F(FrameConfigTest, ChecksumIsTheOneThatPeersCompute) {
  EXPECT_EQ(Load(""), 0x37b0);

  const auto both = [](int start, int stop) {
    return Range("Input", start, stop) + Range("Output", start, stop);
  };
  // The six ranges made by both() do not overlap and cover 2, 3, 4, 5, 6 and 7 elements, so
  // exchanging two of these tables would alter the summed image.
  const string exceptions = Exception("Timing Plane", 3, both(1, 2)) +
                            Exception("Output Reclocking", 0, both(3, 5)) +
                            Exception("Auto Reclocker Bypass", 1, both(6, 9)) +
                            Exception("Disable 177 Mode", 0, both(10, 14)) +
                            Exception("Force Output Standard", 4, both(15, 20)) +
                            Exception("Output Slew Rate", 9, both(21, 27)) +
                            Exception("Enable High Drive", 1, Range("Input", 30, 31)) +
                            Exception("Input Equalisation", 0, both(40, 41)) +
                            Exception("Xpt Redundancy Output Priority", 0, Range("Input", 50, 52));
  EXPECT_EQ(Load(exceptions + R"(
    obj ZOR() { obj RouterConfig() {
      redundantControl = 0  redundantXpts = 2  psuBricks = 3  monitorCardType = "ZOR4MON" } }
    obj NetworkSettings() { cardGateway = "10.0.256.9.1"  baseCardIp = "1.2.3.4" }
    obj TimingPlane(2) { ref = 1  format = 7  offset = 300  switchPoint = 5 }
    obj SubFrame(2) {
      SubFrameAddress = 5
      obj NetNode(73) { IpAddress = "10.1.2.3" }
      obj KnownCards() {
        obj OutputCard(3) { Outputs = 36 }
        obj XptCard(2) { Inputs = 576  Outputs = 288 } } }
    obj InputMonitor(2) { monDst = 591 }
    obj OutputMonitor(2) { monDst = 590 }
    obj DST(5) { route = "1,2,300,301"  routeEI = "4.133.7.8" })"),
            0x420e);
}

TEST_F(FrameConfigTest, SizesNameAndOptionsAreStoredButNotSummed) {
  const uint16_t defaults = Load("");
  EXPECT_STREQ(bank.systemName, "No name");
  EXPECT_EQ(Load("obj Configsettings() { systemName = \"" + string(200, 'n') + "\" }" +
                 "obj RouterConfig() { InputSize = 1152 OutputSize = 592 }" +
                 Exception("Monitoring Take Options", 257) +
                 Exception("Enable KV2 Redundancy Mode", 257, Range("Output", 1, 1))),
            defaults);
  // Of the 200 letters 127 are kept, and the comparison reads up to the null that must follow
  // them.
  EXPECT_EQ(bank.systemName, string(127, 'n'));
  EXPECT_EQ(bank.inputSize, 1152);
  EXPECT_EQ(bank.outputSize, 592);
  // 257 is 0x101, of which this field keeps the low byte, 1. The redundancy mode below keeps the
  // whole number.
  EXPECT_EQ(bank.monitoringTakeOptions, 1);
  EXPECT_EQ(bank.kv2RedundancyMode, 257u);
}

TEST_F(FrameConfigTest, WhatIsUnknownOrOutOfRangeChangesNothing) {
  const uint16_t defaults = Load("");
  // Each text is a load of its own. Several values lie just past a limit: OutputSize 1745 against
  // 1744, Outputs 37 against the 36 accepted above, NetNode 74 against 73. Others differ from a
  // known name only in case, give a range without its stop, or put a known key in the wrong
  // object.
  for (const string& text : std::vector<string>{
           "psuBricks = 1  obj routerconfig() { psuBricks = 1 }  obj DST(1) { psuBricks = 1 }",
           "obj RouterConfig() { obj Other() { psuBricks = 1 } }",
           "obj RouterConfig() { subFrameCount = 0 subFrameCount = 3 }",
           "obj RouterConfig() { OutputSize = 0 OutputSize = 1745 OutputSize = -1 }",
           "obj SubFrame(3) { SubFrameAddress = 1 obj OutputCard(1) { Outputs = 18 } }",
           "obj SubFrame() { obj XptCard(1) { Inputs = 1 } obj NetNode(1) { IpAddress = 1 } }",
           "obj SubFrame(2) { obj XptCard(4) { Inputs = 1 } obj NetNode(74) { IpAddress = 1 } }",
           "obj OutputCard(1) { Outputs = 37 } obj OutputCard(33) { Outputs = 18 }",
           // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one text, split.
           "obj TimingPlane(1) { ref = 2 } obj TimingPlane(5) { ref = 1 } obj TimingPlane(0) { "
           "format = 9 }",
           "obj KnownDefaults() { defTimingPlane = 4 }",
           "obj InputMonitor(9) { monDst = 1 } obj OutputMonitor(-2147483648) { monDst = 1 }",
           R"(obj DST(1745) { route = "1,2,3,4" } obj DST(1) { route = "1,2,0,577" })",
           Exception("Timing Plane", 4, Range("Output", 1, 9)),
           Exception("Output Slew Rate", -1),
           Exception("output slew rate", 1),
           Exception("Output Slew Rate", 1, " exceptionInputStart = 1"),
           Exception("Output Slew Rate", 1, Range("Output", 9, 3) + Range("Input", 0, 3)),
           Exception("Xpt Redundancy Output Priority", 1),
       }) {
    EXPECT_EQ(Load(text), defaults) << text;
    // The output size is not part of the checksum, so a refused OutputSize that was stored after
    // all would show only here.
    EXPECT_EQ(bank.outputSize, 1744) << text;
  }
}

TEST_F(FrameConfigTest, NothingSurvivesFromAnEarlierLoad) {
  // The card stands outside any SubFrame object, so a sub-frame number left in the reader by the
  // load in between could send it to another place and change the sum.
  const string file = "obj OutputCard(1) { Outputs = 18 }";
  const uint16_t fresh = Load(file);
  Load(R"(obj SubFrame(2) { obj NetNode(73) { IpAddress = "1.2.3.4" } })");
  EXPECT_EQ(Load(file), fresh);
}

TEST_F(FrameConfigTest, TheHighestSubFrameGivesTheCount) {
  // Sub-frame 3 is out of range and does not raise the count, and a later, lower sub-frame does
  // not reduce it. An explicit subFrameCount does: after SubFrame(2) it brings the count back to
  // 1.
  const std::pair<string, int> cases[] = {
      {"obj SubFrame(1) {}", 1},
      {"obj SubFrame(2) {} obj SubFrame(1) {}", 2},
      {"obj SubFrame(3) {} obj SubFrame(1) {}", 1},
      {"obj SubFrame(2) {} obj RouterConfig() { subFrameCount = 1 }", 1},
  };
  for (const auto& [text, count] : cases) {
    Load(text);
    EXPECT_EQ(bank.subFrameCount, count) << text;
  }
}

TEST_F(FrameConfigTest, DefaultsAndExceptionsApplyInFileOrder) {
  const string defaults = "obj KnownDefaults() { defTimingPlane = 2 inputEqualisation = 0 }";
  // The stop lies beyond the last output that has a timing plane. The range is cut short rather
  // than refused, so outputs 1727 and 1728 still get plane 1.
  const string exception = Exception("Timing Plane", 1, Range("Output", 1727, 1900));
  Load(defaults + exception);
  EXPECT_EQ(Holding(bank.outputTimingPlane, 1), (Numbers{1727, 1728}));
  EXPECT_EQ(Holding(bank.inputTimingPlane, 2).size(), CFrameConfig::kInputs);
  // The table holds the opposite of the key: inputEqualisation = 0 makes every element non-zero.
  EXPECT_EQ(Holding(bank.inputEqualisationOff, 0), Numbers{});
  // The argument counts from 0, so 1727 is output 1728, the last one that the exception reached,
  // and 1728 is the output after it.
  EXPECT_EQ(bank.GetDestReference(1727), CFrameConfig::kRef50);
  EXPECT_EQ(bank.GetDestReference(1728), CFrameConfig::kRef60);

  // With the order reversed, the default for the timing plane overwrites the exception. The second
  // exception comes after the defaults and therefore holds.
  Load(exception + defaults +
       Exception("Force Fixed Output Timing Plane", 0, Range("Output", 1728, 1728)));
  EXPECT_EQ(Holding(bank.outputTimingPlane, 1), Numbers{});
  // Bit 1726 is output 1727, which no exception names; bit 1727 is output 1728, cleared by the
  // value 0.
  EXPECT_TRUE(bank.forceFixedTimingPlane.test(1726));
  EXPECT_FALSE(bank.forceFixedTimingPlane.test(1727));
}

TEST_F(FrameConfigTest, MonitorRowsNeedACardWhenTheyAreRead) {
  // The first row is read before monitorCard becomes 0 and is kept; the second is read afterwards
  // and is ignored. Applying monitorCard only at the end of the text would treat both rows alike.
  Load(R"(obj InputMonitor(1) { monDst = 10 }
          obj RouterConfig() { monitorCard = 0  monitorCardType = "Rev2" }
          obj InputMonitor(2) { monDst = 11 })");
  // Both the row and the destination count from 0 here, so monDst = 10 in row 1 reads back as 9 in
  // row 0.
  EXPECT_EQ(bank.GetInputMonitor(0), 9);
  EXPECT_EQ(bank.GetInputMonitor(1), CFrameConfig::kNoMonitorDest);
  EXPECT_EQ(bank.monitorDestCount, 4u);
  EXPECT_EQ(bank.GetInputMonitorParam(1), 1);
  EXPECT_EQ(bank.GetInputMonitorParam(2), 0);
}

TEST_F(FrameConfigTest, ListsTheOutputsThatACrosspointCardFeeds) {
  Load(R"(obj DST(3) { route = "1,2,576" }
          obj DST(4) { routeEI = "2,129,1,576" }
          obj DST(1729) { route = "1,1,9,9" })");
  std::array<uint16_t, 1152> ports{};
  std::array<uint16_t, 1152> expected{};
  // The index is the port less one and the value is the destination as numbered in the text. Port
  // 576 of a route is element 575; the same port of a routeEI lies 576 elements higher, at 1151.
  expected[575] = 3;
  expected[575 + 576] = 4;
  EXPECT_EQ(bank.GetXptCardRoutes(1, ports.data()), ports.data());
  EXPECT_EQ(ports, expected);
  // A card number out of range is answered with a null pointer instead of the caller's buffer, so
  // callers must test the result.
  EXPECT_EQ(bank.GetXptCardRoutes(7, ports.data()), nullptr);
  EXPECT_EQ(bank.GetRouteXptCard(2, 1, 0), 0);
}

TEST(ConfigPeers, DecidesWhoMayActivate) {
  constexpr uint16_t kMine = 0x1111;
  constexpr uint16_t kOther = 0x2222;
  constexpr uint8_t kAddress = 1;
  struct Peer {
    ConfigIdentity identity;
    std::optional<ConfigPeers::Position> position = std::nullopt;
  };
  constexpr ConfigPeers::Position kLower = {0, 0};
  constexpr ConfigPeers::Position kHigher = {2, 1};
  using enum Agreement;
  // An identity gives what a peer runs, then what it has pending; empty braces mean none. A peer
  // that already runs ours settles the matter. Rank counts only while nobody runs anything, and
  // one lower-ranking position among the peers is enough to refuse.
  const std::pair<std::vector<Peer>, Agreement> cases[] = {
      {{}, kNoInformation},
      {{{{kOther, {}}}, {{kMine, kOther}}}, kMayActivate},  // One runs it already.
      {{{{}, kHigher}}, kMayActivate},  // Nobody runs any, and this one ranks first.
      {{{{}}}, kNoInformation},
      {{{{{}, kOther}, kHigher}, {{{}, kOther}, kLower}}, kMayNotActivate},
      {{{{kOther, kOther}, kHigher}}, kMayNotActivate},
      {{{{kOther, kMine}}, {{{}, kMine}}}, kMayActivate},  // All have it pending.
      {{{{kOther, kMine}}, {{kOther, {}}}}, kMayNotActivate},
      {{{{kOther, {}}}, {{}}, {{}}, {{kMine, {}}}}, kMayNotActivate},  // The fourth is not heard.
  };
  for (size_t row = 0; row < std::size(cases); ++row) {
    // A new object for each row keeps the peers of one case from being counted in the next.
    ConfigPeers peers;
    uint8_t number = 0;
    // The number is raised before use, so peers are numbered from 1 and the fourth in a row gets
    // number 4.
    for (const Peer& peer : cases[row].first)
      peers.Record({++number}, peer.identity, peer.position);
    EXPECT_EQ(peers.Decide(kMine, kAddress), cases[row].second) << "row " << row;
  }
}

}  // namespace
}  // namespace zor
