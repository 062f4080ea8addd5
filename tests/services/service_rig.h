#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/run_state.h"
#include "tests/support/kernel_rig.h"
#include "tests/support/net_peer.h"
#include "tests/support/random_bytes.h"

namespace zor::test {

// One started controller and the workstation. Upgrade mode has every service but no router,
// which keeps the console and the network quiet.
class ServiceTest : public testing::Test {
 public:
  explicit ServiceTest(sim::RackOptions options = OneController())
      : rig(Firmware::kWhole, InUpgradeMode(std::move(options))) {}

 protected:
  void SetUp() override { ASSERT_TRUE(AwaitStart()) << rig.console().text(); }

  // Waits for the card too.
  bool AwaitStart() {
    return rig.console().WaitFor("mounted media cflash") &&
           rig.RunUntil([] { return isInitDone(); });
  }

  KernelRig rig;
  NetPeer peer{rig};

 private:
  static sim::RackOptions InUpgradeMode(sim::RackOptions options) {
    options.arguments = {"upgrade"};
    return options;
  }
};

}  // namespace zor::test
