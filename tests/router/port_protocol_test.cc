// The parts of the ports that need no kernel: the framers and the Brimal parser.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "router/ports/brimal_parser.h"
#include "router/ports/framers.h"

namespace zor {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

// The work area, its counters and the clock last for a whole test, so a line left unfinished by
// one call is continued by the next, and the expected counts are running totals. Time moves only
// when a test adds to now_.
class FramerTest : public testing::Test {
 protected:
  static constexpr uint8_t kOwnAddress = 1;

  Lines Brimal(std::string_view input) { return Feed(input, FrameBrimalByte); }
  Lines Dorn(std::string_view input) { return Feed(input, FrameDornByte); }
  Lines Vorda(std::string_view input) {
    // Feed takes a plain function pointer, to which a lambda converts only if it captures nothing.
    // kOwnAddress can still be used because it is a static constant.
    return Feed(input, [](FramerWorkArea& area, uint8_t byte, uint64_t now) {
      return FrameVordaByte(area, byte, now, kOwnAddress);
    });
  }

  // The cast keeps the low eight bits of the sum: 0x31, 0xef, 0xfa, 0xfb, 0xfc and 0xfd add up to
  // 0x50e, so 0x0e is appended.
  static std::string WithSum(std::string bytes) {
    return bytes + static_cast<char>(std::accumulate(bytes.begin(), bytes.end(), 0));
  }

  FramerWorkArea area_{};
  FramerCounters& counters_ = area_.counters;
  uint64_t now_ = 0xffff'8000;  // Every time-out passes the end of 32 bits.

 private:
  Lines Feed(std::string_view input, FramerResult (*frame)(FramerWorkArea&, uint8_t, uint64_t)) {
    Lines messages;
    for (const uint8_t byte : AsBytes(input)) {
      const FramerResult result = frame(area_, byte, now_);
      // Most bytes complete nothing and yield an empty message. A finished one is copied before
      // the next byte goes into the work area. Errors are not returned here; tests find them in
      // the counters.
      if (!result.message.empty()) messages.emplace_back(AsText(result.message));
    }
    return messages;
  }
};

TEST_F(FramerTest, BrimalLinesRunFromFullStopToCarriageReturn) {
  EXPECT_EQ(Brimal("xy.SV1,2\r\n.IV"), Lines{".SV1,2\r"});
  EXPECT_EQ(Brimal("9\b1\r"), Lines{".IV1\r"});
  EXPECT_EQ(Brimal(".S\b\bV1,2\r"), Lines{}) << "the full stop was taken back";
  // The first 3 are x, y and the line feed, which lie outside any line. The 5 are V, 1, the comma,
  // 2 and the carriage return, left without a line once the second backspace had removed the full
  // stop.
  EXPECT_EQ(counters_.malformed, 3u + 5u);
  EXPECT_EQ(counters_.messages, 2u);
}

TEST_F(FramerTest, BrimalLineHasAtMost200Bytes) {
  // The limit includes both ends: 1 + 198 + 1 = 200.
  const std::string longest = "." + std::string(198, 'x') + "\r";
  EXPECT_EQ(Brimal(longest), Lines{longest});
  // The full stop is byte 201. It ends the overlong line and also begins the next one, so the poll
  // behind it is not lost.
  EXPECT_EQ(Brimal("." + std::string(199, 'x') + ".#01\r"), Lines{".#01\r"});
  EXPECT_EQ(Brimal("." + std::string(199, 'x') + "\r"), Lines{});
  EXPECT_EQ(counters_.too_long, 2u);

  Brimal("." + std::string(199, 'x'));
  now_ += 60'000;
  EXPECT_EQ(Brimal(".A\r"), Lines{".A\r"});
  EXPECT_EQ(counters_.too_long, 3u) << "a full line is too long before it is stale";
  EXPECT_EQ(counters_.timeouts, 0u);
}

TEST_F(FramerTest, BrimalLineIsGivenUpAfterAMinuteOfSilence) {
  Brimal(".SV1");
  // The comma restarts the minute, so the line survives 119,998 ms in all because neither gap
  // reaches 60,000.
  now_ += 59'999;
  Brimal(",");
  now_ += 59'999;
  EXPECT_EQ(Brimal("2\r.SV3"), Lines{".SV1,2\r"});
  // Exactly 60,000 ms is already too long. The rest of the old line is then discarded as bytes
  // outside a line, up to the next full stop.
  now_ += 60'000;
  EXPECT_EQ(Brimal(",4\r.A\r"), Lines{".A\r"});
  EXPECT_EQ(counters_.timeouts, 1u);

  Brimal(".SV5,6");
  // Thirty days are 2,592,000,000 ms, more than a signed 32-bit number holds, so a difference kept
  // in one would turn negative and the line would seem fresh. The uint64_t factor keeps this
  // product itself from overflowing.
  now_ += uint64_t{30} * 24 * 3600 * 1000;
  EXPECT_EQ(Brimal("\r"), Lines{}) << "and still a month later";
}

// The port's own hold counts against no sender, but the sender's silence around it does.
TEST_F(FramerTest, TheTimeThatThePortHeldALineDoesNotCountAgainstIt) {
  Brimal(".SV1");
  now_ += 59'999;     // The sender's own silence,
  now_ += 3'600'000;  // then the port's hold.
  // The hold is reported after the clock has moved and before the next byte. Of 3,659,999 ms,
  // 59,999 then remain as the sender's silence, one short of the limit.
  HoldBrimalLine(area_, 3'600'000);
  EXPECT_EQ(Brimal(",2\r"), Lines{".SV1,2\r"});

  Brimal(".SV3");
  now_ += 30'000;
  now_ += 70'000;
  // The line is silent for 130,000 ms in all, and 60,000 remain after the hold is taken off.
  // Restarting the minute at the hold would leave only the last 30,000 and wrongly keep the line.
  HoldBrimalLine(area_, 70'000);
  now_ += 30'000;  // Half a minute each side of the hold.
  EXPECT_EQ(Brimal("\r.A\r"), Lines{".A\r"}) << "a minute of silence besides the hold";
  EXPECT_EQ(counters_.timeouts, 1u);

  const uint32_t malformed = counters_.malformed;
  HoldBrimalLine(area_, 70'000);
  Brimal("x");
  EXPECT_EQ(counters_.malformed, malformed + 1) << "a hold between lines begins none";
}

TEST_F(FramerTest, VordaFramesNeedTheirChecksumAndOurAddress) {
  const std::string poll = WithSum("\x07\x01");
  // The data repeats the values that begin frames elsewhere in these tests, so the end of a frame
  // must come from its length and not from the next such byte.
  const std::string to_all = WithSum("\x31\xef\xfa\xfb\xfc\xfd");
  EXPECT_EQ(Vorda("zz\xfa" + poll + "\xfb" + to_all), (Lines{poll, to_all}));
  // The checksum is right but the address is not ours. Such a frame is dropped without counting as
  // an error, like the stray bytes before the first frame.
  EXPECT_EQ(Vorda("\xfa" + WithSum("\x07\xee")), Lines{});
  EXPECT_EQ(counters_.errors(), 0u);
  EXPECT_EQ(Vorda("\xfa\x07\x01\x09"), Lines{});
  EXPECT_EQ(counters_.malformed, 1u);

  // The length byte is summed, but is no part of the message.
  const std::string counted = WithSum("\x05\x22\x01\x0a\x0b");
  EXPECT_EQ(Vorda("\xfd" + counted), Lines{counted.substr(1)});
}

TEST_F(FramerTest, VordaFramesOfImpossibleLengthAreDroppedWhole) {
  const std::string poll = WithSum("\x07\x01");
  // The length counts itself and the body but not the checksum, hence the resize to length - 1;
  // short bodies are filled with zeros. Dropping only the start of a refused frame would let the
  // poll inside it through as a message.
  const auto counted = [&](int length) {
    std::string body = "\x31\x01\xfa" + poll;  // Holds what looks like a frame.
    body.resize(length - 1);
    return "\xfd" + WithSum(static_cast<char>(length) + body);
  };
  EXPECT_EQ(Vorda(counted(242)).size(), 1u);
  EXPECT_EQ(Vorda(counted(243)), Lines{});
  EXPECT_EQ(Vorda("\xfe" + WithSum("\x31\x01" + std::string(252, 'x'))), Lines{});
  EXPECT_EQ(counters_.too_long, 2u);
  // Lengths 0 and 2 are refused as soon as they are read, so the byte after each can begin a
  // frame. The s suffix is needed because the literal contains a zero byte, which would otherwise
  // end it.
  EXPECT_EQ(Vorda("\xfd\x00\xfd\x02\xfa"s + poll), Lines{poll});
  EXPECT_EQ(counters_.malformed, 2u);
}

TEST_F(FramerTest, VordaSilenceCostsOnlyAFrameThatItInterrupts) {
  const std::string poll = WithSum("\x07\x01");
  // Between frames no silence is too long, so this one adds nothing to the time-outs. The later
  // minute falls after 0xfc and 0x01, inside a frame, and is the one counted.
  now_ += 100'000;
  EXPECT_EQ(Vorda("\xfa" + poll + "\xfc\x01"), Lines{poll});
  now_ += 60'000;
  EXPECT_EQ(Vorda("\xfa" + poll), Lines{poll});
  EXPECT_EQ(counters_.timeouts, 1u);
}

TEST_F(FramerTest, CardLinkPacketsArePassedWhole) {
  // The leading 0xff is part of the message but not of the sum: 2 + 1 + 0 + 0x20 gives 0x23. In
  // the input a packet cut off after two bytes stands in front, and must not swallow this one.
  const std::string status = "\xff" + WithSum("\x02\x01\x00\x20"s);
  EXPECT_EQ(Dorn("\xff\x02\x01" + status + "\xff\x00\x01\x7f"s), Lines{status});
  EXPECT_EQ(counters_.malformed, 1u);
}

// The crosspoints of a line as "levels:dest=source ...", in the wire's numbers; or "error".
std::string Takes(const std::string& line) {
  BrimalTakeList takes;
  const BrimalCommand command = ParseBrimalLine(AsBytes(line + "\r"), takes);
  const auto text = [](int levels, int dest, int source) {
    return std::to_string(levels) + ":" + std::to_string(dest + 1) + "=" +
           std::to_string(source + 1);
  };
  // The source is dereferenced only for a single take; a multiple take has its crosspoints in the
  // list instead.
  if (command.verb == BrimalVerb::kTake) return text(command.levels, command.dest, *command.source);
  if (command.verb != BrimalVerb::kMultipleTake) return "error";
  std::string all;
  for (int i = 0; i < takes.count; ++i) {
    all += (i > 0 ? " " : "") + text(takes.levels[i], takes.dests[i], takes.sources[i]);
  }
  return all;
}

TEST(BrimalParser, ReadsTakes) {
  // Levels are a mask: V is 1, A is 2 and G is 128, so AGVA gives 131 and the repeated A adds
  // nothing. Source 0 stands for 10000. A group with too few sources repeats its last one, while
  // surplus sources pass to the next group: in the last case 6 goes to destination 2 and 7 is left
  // over.
  const std::pair<const char*, const char*> cases[] = {
      {".SV1,2", "1:1=2"},
      {".SAGVA1744,1152 and more", "131:1744=1152"},
      {".SV0001,0", "1:1=10000"},
      {".MV1-3,5", "1:1=5 1:2=5 1:3=5"},
      {".MV1+2,5+6", "1:1=5 1:2=6"},
      {".MV3-1,7-5", "1:3=7 1:2=6 1:1=5"},
      {".MV1-4,5-6", "1:1=5 1:2=6 1:3=6 1:4=6"},
      {".MV1+2,5,A3+4,6,7,0", "1:1=5 1:2=5 2:3=6 2:4=6 2:7=10000"},
      {".MV1+A2+3,1-9", "1:1=1 2:2=2 2:3=3"},
      {".MV1,5+6,2,7", "1:1=5 1:2=6"},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(Takes(line), expected) << line;
}

TEST(BrimalParser, RefusesMalformedLines) {
  BrimalTakeList takes;
  // Destinations end at 1744 and sources at 1152. In 1-1728+5 the range fills the list and the
  // single number after it is refused, whereas a range that is itself too long is cut short.
  for (const std::string line : {"",           ".",
                                 "SV1,1",      ".X",
                                 ".#02",       ".#1",
                                 ".S",         ".S1,1",
                                 ".SX1,1",     ".SV,1",
                                 ".SV1",       ".SV1,",
                                 ".SV0,1",     ".SV1745,1",
                                 ".SV1,1153",  ".SV00001,1",
                                 ".SV1,00001", ".SVVVVVVVVV1,1",
                                 ".sV1,1",     ".M1,1",
                                 ".MV1",       ".MV1,",
                                 ".MV1,2,",    ".MV1,2,3",
                                 ".MV1+,2",    ".MV1-,2",
                                 ".MV1,2x",    ".MV0-2,1",
                                 ".MV1-3,0-2", ".MV1-3,2-0",
                                 ".MV1-2-3,1", ".MV1-1728+5,1",
                                 ".IV",        ".I1",
                                 ".IVA1",      ".IV1x",
                                 ".L-,-",      ".LV1",
                                 ".LV1,",      ".LV-,-x",
                                 ".LV0,-",     ".B",
                                 ".BX1",       ".BL",
                                 ".BL0",       ".BI1,2"}) {
    EXPECT_EQ(ParseBrimalLine(AsBytes(line + "\r"), takes).verb, BrimalVerb::kInvalid) << line;
  }
}

// Four digits at most, and two for a system command, whose third would make it another.
TEST(BrimalParser, ANumberLongerThanItsFieldIsRefused) {
  BrimalTakeList takes;
  // Leading zeros count as digits, so 0001 passes and 00001 does not. Stopping after four digits
  // would be wrong, since a take allows text after its source: 0010005 would pass as source 10,
  // and 000003 as source 0.
  const std::pair<const char*, BrimalVerb> cases[] = {
      {".#01", BrimalVerb::kPoll},
      {".#01 and more", BrimalVerb::kPoll},
      {".#12", BrimalVerb::kReconfigure},
      {".#12,x", BrimalVerb::kReconfigure},
      {".#010", BrimalVerb::kInvalid},
      {".#012", BrimalVerb::kInvalid},
      {".#120", BrimalVerb::kInvalid},
      {".#0001", BrimalVerb::kInvalid},
      {".SV0001,0002", BrimalVerb::kTake},
      {".SV1,0010005", BrimalVerb::kInvalid},
      {".SV1,000003", BrimalVerb::kInvalid},
      {".SV000001,2", BrimalVerb::kInvalid},
      {".MV0001,0005", BrimalVerb::kMultipleTake},
      {".MV1,000005", BrimalVerb::kInvalid},
      {".MV1-00003,5", BrimalVerb::kInvalid},
      {".IV0001", BrimalVerb::kInterrogate},
      {".IV00001", BrimalVerb::kInvalid},
      {".LV-,0001", BrimalVerb::kList},
      {".LV00001,-", BrimalVerb::kInvalid},
      {".LV-,00001", BrimalVerb::kInvalid},
      {".BL0001", BrimalVerb::kLock},
      {".BI00001", BrimalVerb::kInvalid},
  };
  for (const auto& [line, verb] : cases) {
    EXPECT_EQ(ParseBrimalLine(AsBytes(line + "\r"s), takes).verb, verb) << line;
  }
}

TEST(BrimalParser, RangesStopAtTheListsCapacity) {
  BrimalTakeList takes;
  ASSERT_EQ(ParseBrimalLine(AsBytes(".MV1-1744,1-1152+1-1152+1-1152\r"), takes).verb,
            BrimalVerb::kMultipleTake);
  EXPECT_EQ(takes.count, 1728);
  EXPECT_EQ(takes.dests.back(), 1727);
  // The second source range supplies what the first leaves open: 1728 - 1152 = 576, which is 575
  // counted from 0.
  EXPECT_EQ(takes.sources.back(), 575);
}

}  // namespace
}  // namespace zor
