// A pair under a steady stream of takes, while controllers and cards come and go.
#include <gtest/gtest.h>

#include <random>

#include "sim/frame/frame_config_file.h"
#include "tests/support/router_desk.h"

namespace zor::test {
namespace {

constexpr int kOutputs = 576;
constexpr Position kPositions[] = {Position::kTop, Position::kBottom};

// The upper half of the outputs switches on the 60 Hz reference.
sim::RackOptions MixedReferences(uint64_t seed) {
  sim::RackOptions options = SlavePair();
  options.seed = seed;
  options.card_files["FrameConfig.zeld"] = sim::FrameConfigFile(1) + R"(
    object Exception(1) {
      exceptionType = "Timing Plane"
      exceptionValue = 2
      exceptionOutputStart = 289
      exceptionOutputStop = 576
    })";
  return options;
}

class TakesSoak : public testing::Test {
 protected:
  void Connect(Position position) { ClientOf(position) = desk_.Connect(position); }
  TcpClient& ClientOf(Position position) { return clients_[static_cast<size_t>(position)]; }
  // The result runs from 1 to `highest` and never is 0, because a take of source 0 unsets its
  // destination.
  std::string Pick(int highest) { return std::to_string(random_() % highest + 1); }

  // Sends takes, ranges, locks and unlocks to both controllers for that long.
  void Operate(Time duration) {
    for (const Time end = rig_.now() + duration; rig_.now() < end;) {
      const std::string dest = Pick(kOutputs);
      const std::string source = Pick(kOutputs);
      // All six lines are built on every pass though one is sent, so the number of random draws
      // per pass is fixed. The range starts at `dest` and may run downwards: 100 / 36 * 36 + 1 is
      // 73, giving 100-73, while 36 gives 36-37. Takes to outputs 1 to 4 run into the locks on 1
      // to 8.
      const std::string lines[] = {
          ".SV" + dest + "," + source,
          ".SV" + Pick(4) + "," + source,
          ".SV57" + Pick(4) + "," + source,
          ".MV" + dest + "-" + std::to_string(std::stoi(dest) / 36 * 36 + 1) + "," + source,
          ".BL" + Pick(8),
          ".BU" + Pick(8)};
      clients_[random_() % 2].Send(lines[random_() % std::size(lines)] + "\r");
      rig_.RunFor(random_() % 50'000 * 1us);
    }
  }

  // Both controllers, what each has told its client, and the cards must all be of one mind.
  void ExpectAgreement() {
    // A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test.
    ASSERT_TRUE(desk_.WaitUntilSettled());
    std::array<std::string, 2> locks;
    for (const Position position : kPositions) {
      const size_t index = static_cast<size_t>(position);
      std::map<int, int> tallied = VideoTallies(ClientOf(position).TakeAll());
      // `merge` adds only the keys that are absent, so new tallies win: an output told 7 earlier
      // and 9 now stays 9, and one not told again keeps its old value.
      tallied.merge(tallied_[index]);
      tallied_[index] = tallied;
      for (int output = 1; output <= kOutputs; ++output) {
        ASSERT_EQ(desk_.Trace(output), tallied[output]) << "output " << output << " of " << index;
      }
      // A new connection to a port closes the one before it, so the questions use the second port
      // and leave the tally client connected.
      TcpClient asker = desk_.Connect(position, kBrimalPort2);
      for (int dest = 1; dest <= 8; ++dest) asker.Send(".BI" + std::to_string(dest) + "\r");
      // The plain `.A` that answers this line marks the end of the eight lock answers.
      asker.Send(".#01\r");
      locks[index] = asker.ReadUntil(".A\r");
    }
    EXPECT_EQ(locks[0], locks[1]);
  }

  // Another seed: --gtest_random_seed=N.
  const uint64_t seed_ = GTEST_FLAG_GET(random_seed) + 1;
  std::mt19937 random_{seed_};
  // Built after `seed_` and before `desk_`, which refers to it; keep this order of declaration.
  Rig rig_{MixedReferences(seed_)};
  RouterDesk desk_{rig_};
  std::array<TcpClient, 2> clients_;
  std::array<std::map<int, int>, 2> tallied_;
};

TEST_F(TakesSoak, ControllersAndCardsAgreeAfterEveryUpset) {
  for (const Position position : kPositions) Connect(position);
  Operate(55s);
  ASSERT_NO_FATAL_FAILURE(ExpectAgreement()) << "after the start";

  for (const char* slot : {"1", "10", "65"}) rig_.Control(std::string("pull ") + slot);
  Operate(3s);
  for (const char* slot : {"1", "10", "65"}) rig_.Control(std::string("fit ") + slot);
  Operate(4s);
  ASSERT_NO_FATAL_FAILURE(ExpectAgreement()) << "after new cards";

  rig_.Control("button control press bottom");
  Operate(3s);
  rig_.Control("button control release bottom");
  Operate(22s);
  // The bottom must be in control here, or the power cut below would hit the standby instead.
  EXPECT_TRUE(desk_.IsDriving(Position::kBottom));
  ASSERT_NO_FATAL_FAILURE(ExpectAgreement()) << "after the take-control button";

  rig_.Control("power off bottom");
  Operate(1s);
  rig_.Control("power on bottom");
  // The power cut ended the old connection. Its earlier tallies stay in `tallied_`.
  Connect(Position::kBottom);
  Operate(30s);
  ASSERT_NO_FATAL_FAILURE(ExpectAgreement()) << "after a restart of the controller in control";
}

}  // namespace
}  // namespace zor::test
