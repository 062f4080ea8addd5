// A pair whose controllers activate a new configuration at different times, while it is on air.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/ftp_user.h"
#include "tests/support/router_desk.h"

namespace zor::test {
namespace {

using enum sim::Position;

constexpr auto Ask = RouterDesk::Ask;
constexpr const char* kActivated = "activated new config";

// The controller that is asked to load the file again.
class ReconfigurationTest : public testing::TestWithParam<Position> {
 protected:
  void SetUp() override { ASSERT_TRUE(desk_.WaitUntilSettled()); }

  size_t Activations(Position position) {
    return CountOf(rig_.console(position).text(), kActivated);
  }

  // Runs until `done`, for at most `limit`.
  [[nodiscard]] bool RunUntil(const std::function<bool()>& done, Time limit) {
    for (const Time end = rig_.now() + limit; !done(); rig_.RunFor(20ms)) {
      if (rig_.now() > end) return false;
    }
    return true;
  }

  void Upload(Ipv4 address, bool mixed_references = true) {
    FtpUser ftp(rig_, desk_.workstation(), address);
    ASSERT_TRUE(
        ftp.Store("FrameConfig.zeld", FrameConfig(sim::FrameKind::kSingle, mixed_references))
            .starts_with("226"));
    ASSERT_TRUE(ftp.Command("SITE reconfigure").starts_with("2"));
  }

  Rig rig_{SlavePair()};
  RouterDesk desk_{rig_};
};

// The file reaches both, and then one is asked to load it again, and again: meanwhile the other
// places the moved outputs on the other reference. Takes on both are scheduled differently by
// each; once both run the new file, the standby takes the table of the top, which is in control.
TEST_P(ReconfigurationTest, AReloadThatPartsThePairEndsWithOneTableTalliesAndCards) {
  TcpClient top = desk_.Connect(kTop);
  TcpClient bottom = desk_.Connect(kBottom);
  const Position reloading = GetParam();
  const Position other = reloading == kTop ? kBottom : kTop;
  TcpClient& reloader = reloading == kTop ? top : bottom;
  const size_t other_before = Activations(other);
  const size_t reloading_before = Activations(reloading);

  Upload(kTopAddress);
  Upload(kBottomAddress);
  rig_.RunFor(5s);
  reloader.Send(".#12\r");
  Time reloaded = rig_.now();
  ASSERT_TRUE(RunUntil([&] { return Activations(other) > other_before; }, 30s));
  // When the top activates, it sets up every card again, which re-takes every output, on the
  // bottom too: wait for the end of that. Each reload holds off the activation for another 17 s.
  ASSERT_TRUE(RunUntil(
      [&] {
        if (rig_.now() - reloaded > 10s) {
          reloader.Send(".#12\r");
          reloaded = rig_.now();
        }
        return rig_.now() - desk_.last_set_up() > 3s;
      },
      2min));
  reloader.Send(".#12\r");
  rig_.RunFor(2s);

  // One take on each controller, 20 ms apart. Each executes its own at once, and the other's
  // when its count of the other reference comes round.
  constexpr int kFirst = 300;
  constexpr int kOutputs = 6;
  for (int i = 0; i < kOutputs; ++i) {
    const std::string output = std::to_string(kFirst + i);
    top.Send(".SV" + output + "," + std::to_string(100 + i) + "\r");
    rig_.RunFor(20ms);
    bottom.Send(".SV" + output + "," + std::to_string(200 + i) + "\r");
    rig_.RunFor(1300ms);
  }
  // Locks are never taken again by the cards' set-up: only the realignment can mend them.
  for (const auto& [first, second] : {std::pair{&top, &bottom}, std::pair{&bottom, &top}}) {
    const std::string output = std::to_string(kFirst + kOutputs + (first == &top ? 0 : 1));
    first->Send(".BL" + output + "\r");
    rig_.RunFor(20ms);
    second->Send(".BU" + output + "\r");
    rig_.RunFor(1300ms);
  }
  ASSERT_EQ(Activations(reloading), reloading_before) << "the takes were not all in the window";
  ASSERT_TRUE(RunUntil([&] { return Activations(reloading) > reloading_before; }, 30s));
  rig_.RunFor(10s);

  const std::map<int, int> top_tallies = VideoTallies(top.TakeAll());
  const std::map<int, int> bottom_tallies = VideoTallies(bottom.TakeAll());
  for (int output = kFirst; output < kFirst + kOutputs; ++output) {
    SCOPED_TRACE("output " + std::to_string(output));
    const std::optional<int> shown = desk_.Trace(output);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(top_tallies.contains(output) && bottom_tallies.contains(output));
    EXPECT_EQ(top_tallies.at(output), *shown);
    EXPECT_EQ(bottom_tallies.at(output), *shown);
    char answer[16];
    std::snprintf(answer, sizeof answer, ".AV%03d,%03d", output, *shown);
    EXPECT_EQ(Ask(top, ".IV" + std::to_string(output)), answer);
    bottom.TakeAll();
    EXPECT_EQ(Ask(bottom, ".IV" + std::to_string(output)), answer);
  }
  for (const int output : {kFirst + kOutputs, kFirst + kOutputs + 1}) {
    const std::string line = ".BI" + std::to_string(output);
    EXPECT_EQ(Ask(top, line), Ask(bottom, line)) << line;
  }
}

// While only the top runs the new file, a take of a moved output is stamped by one reference there
// and by the other on the bottom. Each is told both counts, and executes it within a frame or two.
TEST_F(ReconfigurationTest, ATakeReachesBothOnTheirOwnReferencesAlike) {
  TcpClient top = desk_.Connect(kTop);
  TcpClient bottom = desk_.Connect(kBottom);
  const size_t top_before = Activations(kTop);
  Upload(kTopAddress);
  ASSERT_TRUE(RunUntil([&] { return Activations(kTop) > top_before; }, 30s));
  ASSERT_TRUE(RunUntil([&] { return rig_.now() - desk_.last_set_up() > 3s; }, 2min));
  top.TakeAll();
  bottom.TakeAll();

  for (int i = 0; i < 10; ++i) {
    const std::string output = std::to_string(300 + i);
    const std::string tally = ".UV" + output + "," + std::to_string(100 + i) + "\r";
    top.Send(".SV" + output + "," + std::to_string(100 + i) + "\r");
    std::optional<Time> at_top;
    std::optional<Time> at_bottom;
    ASSERT_TRUE(RunUntil(
        [&] {
          if (!at_top && Contains(top.received(), tally)) at_top = rig_.now();
          if (!at_bottom && Contains(bottom.received(), tally)) at_bottom = rig_.now();
          return at_top && at_bottom;
        },
        3s));
    EXPECT_LT(std::chrono::abs(*at_top - *at_bottom), 100ms) << output;
    rig_.RunFor(i * 97ms);  // Each take finds the cycle in another frame.
  }
}

// Takes of an output, one every few milliseconds, until its controller activates a file that moves
// the output to the other reference, and one more a little after: that last one stands. The one
// before the activation may still wait for the old reference's pulse, and the last for the new
// one's; each round finds the two pulses in another phase.
TEST_F(ReconfigurationTest, TheLastTakeAroundAnActivationThatMovesItsOutputStands) {
  TcpClient top = desk_.Connect(kTop);
  TcpClient bottom = desk_.Connect(kBottom);
  for (int round = 0; round < 20; ++round) {
    const int output = 300 + round;
    const std::string take = ".SV" + std::to_string(output) + ",";
    const size_t before = Activations(kTop);
    Upload(kTopAddress, /*mixed_references=*/round % 2 == 0);
    int sent = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
          for (int i = 0; i < 7 && Activations(kTop) == before; ++i) {
            top.Send(take + std::to_string(1 + sent++ % 400) + "\r");
            rig_.RunFor(3ms);
          }
          return Activations(kTop) > before;
        },
        40s));
    rig_.RunFor(round * 1ms);
    top.Send(take + "450\r");
    ASSERT_TRUE(RunUntil([&] { return rig_.now() - desk_.last_set_up() > 3s; }, 2min));

    SCOPED_TRACE("output " + std::to_string(output) + ", after " + std::to_string(sent) + " takes");
    EXPECT_EQ(desk_.Trace(output), 450);
    EXPECT_EQ(VideoTallies(top.TakeAll())[output], 450);
    const std::string answer = ".AV" + std::to_string(output) + ",450";
    EXPECT_EQ(Ask(top, ".IV" + std::to_string(output)), answer);
    bottom.TakeAll();
    EXPECT_EQ(Ask(bottom, ".IV" + std::to_string(output)), answer);
  }
}

INSTANTIATE_TEST_SUITE_P(Reloading, ReconfigurationTest, testing::Values(kBottom, kTop),
                         [](const auto& reloader) {
                           return reloader.param == kTop ? "Top" : "Bottom";
                         });

}  // namespace
}  // namespace zor::test
