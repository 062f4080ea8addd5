// The board image's own objects, all of them, from power-on to a take. Whatever depends on byte
// order, on the width of a pointer or on the sign of `char` shows here and not on the host.
#include "tests/app/menu_user.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

TEST(WholeFirmware, StartsSwitchesThroughTheSystemControllerAndShowsItInTheMenu) {
  KernelRig rig(Firmware::kWhole);
  MenuUser user(rig);
  user.Wait(60s);

  TcpClient automation = user.peer.ConnectWhenListening(kTopAddress, 4000);
  automation.Send(".SV300,517\r");
  EXPECT_TRUE(automation.WaitFor(".UV300,517\r")) << automation.received();
  EXPECT_TRUE(rig.RunUntil([&] { return rig.Control("trace 300") == "input 517"; }, 1s));

  user.Expect("1", " ip address:        10.20.0.201\n");
  user.Expect("4|11", " 517");
  user.Expect("6|8|2", " FrameConfig.zeld\n");
  user.Expect("6|7|1", "system clock: 2026/Jan/01");
  EXPECT_EQ(rig.top().starts(), 1);
}

}  // namespace
}  // namespace zor::test
