// The system controller's Vorda framer, pacing and set-up decoders. Its protocols are tested on
// whole racks, in tests/system.
#include "syscon/protocols/vorda_link.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/timer.h"
#include "syscon/protocols/vorda_router_setup.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Stands in for a port: hands out the bytes in input and keeps only the tick of each send, since
// pacing is what the test measures.
class ScriptedLine final : public IStreamPortIO {
 public:
  Bytes input;
  std::vector<uint32_t> send_ticks;

 private:
  void InitResources() override {}
  void Shutdown() override {}
  EPortKind GetPortType() const override { return EPortKind::kVorda; }
  int GetPortNumber() const override { return 0; }
  bool IsConnected() const override { return true; }
  bool ConnectionChanged() override { return false; }
  bool Send(ByteSpan) override {
    send_ticks.push_back(CPlatformServices::GetTickMs());
    return true;
  }
  int ReceiveTimeout(MutableByteSpan buffer, int timeout_ms) override {
    // The sleep makes time pass on an empty line, as a real port's timeout would.
    if (input.empty()) kthread_sleep_ms(timeout_ms);
    const int count = static_cast<int>(CopyBytes(buffer, input));
    input.erase(input.begin(), input.begin() + count);
    return count;
  }
};

TEST(VordaLink, AssemblesFramesAcrossCallsAndPacesUnansweredSends) {
  KernelRig rig;
  rig.Run([] {
    ScriptedLine line;
    CVordaLink link;
    link.InitWithPacing(&line);
    // The last byte of a frame is the sum of those after its start byte. 7 + 0x10 is 0x17, so the
    // frame ending in 0x18 is dropped. Counts 1 and 2 are refused, and the frame with count 4 ends
    // in the next input: 4 + 0x20 + 3 + 9 = 0x30.
    line.input = {0xff, 0xfa, 7, 0x10, 0x18, 0xfd, 1, 0xfd, 2, 0xfd, 4, 0x20};
    EXPECT_FALSE(link.Receive(5));
    line.input = {3, 9, 0x30, 0xfa, 7, 0x10, 0x17};
    ASSERT_TRUE(link.Receive(5));
    EXPECT_EQ(link.GetFrame()->address, 3);
    EXPECT_EQ(AsText(link.GetFrame()->data), "\x09");
    EXPECT_EQ(line.input.size(), 4U) << "the next frame is left in the port";

    link.SendRefused(1);
    link.SendRefused(1);
    // A received frame lifts the 10 ms gap that the second send had to wait out. The send that
    // follows also discards the frame, so it must be read first.
    ASSERT_TRUE(link.Receive(5));
    link.SendRefused(1);
    EXPECT_FALSE(link.GetFrame());
    EXPECT_GE(line.send_ticks[1] - line.send_ticks[0], 10U);
    EXPECT_LE(line.send_ticks[2] - line.send_ticks[1], 1U);
  });
}

TEST(VordaRequest, EachTypeCarriesOnlyItsOwnFields) {
  // 300 is 256 + 44 and 770 is 3 * 256 + 2. The low bytes stand alone and the high bits share the
  // first byte: 0x10 for the 1 and 0xc0 for the 3 give 0xd0. A lock carries neither 5 nor 770, and
  // differs from an unlock by 0x80.
  const auto encode = [](EVordaRequest type) { return TVordaRequest{type, 5, 300, 770}.Encode(); };
  EXPECT_EQ(encode(EVordaRequest::kCrosspoint), (TVordaRequest::Bytes{0xd0, 5, 44, 2}));
  EXPECT_EQ(encode(EVordaRequest::kLock), (TVordaRequest::Bytes{0x93, 0, 44, 0}));
  EXPECT_EQ(encode(EVordaRequest::kUnlock), (TVordaRequest::Bytes{0x13, 0, 44, 0}));
  EXPECT_EQ(encode(EVordaRequest::kInterrogate), (TVordaRequest::Bytes{0x15, 5, 44, 0}));
}

TEST(VordaRouterSetup, OptionsEndWithTheFrameOrAnUnknownTag) {
  // Tag 0 is followed by a length, and tag 1 by level numbers up to a 0, where number n sets bit n
  // - 1: 2 and 3 give 0b110. In the last two cases, reading on past tag 5 or the length 200 would
  // wrongly yield 0b10.
  const struct {
    Bytes options;
    TLevel levels;
  } kCases[] = {
      {{0, 2, 1, 4, 3, 1, 2, 3, 0}, 0b110},  // A text, an empty option, the levels.
      {{1, 1, 33, 200}, 0b1},                // No end, and numbers that no mask holds.
      {{5, 1, 2, 0}, 0},
      {{0, 200, 1, 2, 0}, 0},
  };
  for (const auto& [options, levels] : kCases) {
    Bytes data = {0, 1, 1, 0, 2, 0, 0, 7, 0, 8};
    data.insert(data.end(), options.begin(), options.end());
    const TVordaRouterSetup setup = ParseConfigurableRouterSetup(data).value();
    // The sizes 1, 0 and 2, 0 are 256 dests and 512 sources, which makes 255 and 511 the last
    // ones. Source 0 lies below the starting numbers 7 and 8.
    EXPECT_TRUE(setup.wide && setup.Covers({511, 255, 1}) && !setup.Covers({0, 8, 1}));
    EXPECT_EQ(setup.level_mask, levels);
  }
  EXPECT_EQ(ParseConfigurableRouterSetup(Bytes{0, 0, 10, 20, 3, 4}).value().sources, 20);
  // The second byte asks for the wide layout, and six bytes are too few for it.
  EXPECT_FALSE(ParseConfigurableRouterSetup(Bytes{0, 1, 10, 20, 3, 4}));
}

}  // namespace
}  // namespace zor::test
