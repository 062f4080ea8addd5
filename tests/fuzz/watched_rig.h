// Rigs on which a panic, a reset or a failed check is a finding, reported with the console.
#pragma once

#include <functional>
#include <string_view>

#include "tests/fuzz/fuzzer.h"
#include "tests/support/kernel_rig.h"
#include "tests/support/net_peer.h"

namespace zor::test {

class WatchedRig : public KernelRig {
 public:
  explicit WatchedRig(Firmware firmware = Firmware::kKernelOnly,
                      sim::RackOptions options = OneController());

  // Also requires that the controller has not been reset, which is how a panic ends.
  void Require(bool holds = true, std::string_view otherwise = {});
  // Runs `body` as a kernel thread, to its end.
  void Run(std::function<void()> body, Time limit = 120s);
  // Switches the controller off and on.
  void Restart();

 private:
  int expected_starts_ = 1;
};

// The whole firmware, with a workstation beside it.
class RackFuzzer : public Fuzzer {
 protected:
  static constexpr uint16_t kFrameBrimalPort = 3737;
  static constexpr uint16_t kSystemBrimalPort = 25;

  // Returns once start-up is over and, except in upgrade mode, the router takes commands.
  explicit RackFuzzer(sim::RackOptions options);

  // Requires that Brimal on that TCP port answers a poll.
  void RequireBrimal(uint16_t port);
  // Has the system controller read its files again.
  void Reconfigure();
  // Replaces a file on the card.
  void WriteFile(const std::string& name, std::string_view text);

  WatchedRig rig;
  NetPeer peer{rig};
};

// A controller that runs its services and no router.
sim::RackOptions UpgradeMode();
// A small router under a system controller with this system00.zeld.
sim::RackOptions SmallSystem(const std::string& system_file);

}  // namespace zor::test
