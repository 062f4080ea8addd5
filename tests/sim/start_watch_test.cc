// The note of `./zor run` that says when a controller begins to accept takes.
#include "sim/host/start_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/rig.h"

namespace zor::test {
namespace {

// Takes on a serial port of the frame controller, every half second, against what the watch says:
// refused until it gives its news, accepted from then on; and again after a restart.
TEST(StartWatch, SaysWhenTakesAreAccepted) {
  sim::RackOptions options = OneController();
  options.slave = true;  // The serial ports speak the frame controller's Brimal.
  Rig rig(options);
  sim::StartWatch watch(rig.rack());
  Terminal& port = rig.serial("S5");

  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    int refused = 0;
    std::vector<std::string> news;
    while (news.empty() && rig.now() < start * 120s) {
      port.Read();
      port.Send(".SV1," + std::to_string(start + 1) + "\r");
      rig.RunFor(500ms);
      news = watch.TakeNews();
      // Before its serial tasks run, the port holds what it was sent.
      const std::string answer = port.Read();
      if (news.empty()) {
        EXPECT_EQ(watch.Starting(), std::vector<std::string>{"top"});
        EXPECT_FALSE(Contains(answer, ".U")) << answer;
        refused += static_cast<int>(CountOf(answer, ".E\r"));
      }
    }
    ASSERT_EQ(news.size(), 1u);
    EXPECT_TRUE(news[0].starts_with("the top controller accepts takes from ")) << news[0];
    EXPECT_GT(refused, 20);  // Some 25 s of them.
    EXPECT_TRUE(watch.Starting().empty());
    EXPECT_TRUE(watch.TakeNews().empty());
    // After the tallies of every destination, which a start sends.
    port.Read();
    port.Send(".SV1," + std::to_string(start + 1) + "\r");
    EXPECT_TRUE(port.WaitFor(".UV001,00" + std::to_string(start + 1) + "\r", 30s));

    rig.Control("power off top");
    rig.RunFor(1s);
    EXPECT_TRUE(watch.Starting().empty());  // It is off.
    rig.Control("power on top");
  }
}

}  // namespace
}  // namespace zor::test
