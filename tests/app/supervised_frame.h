#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/alarms/alarms.h"
#include "app/mib/snmp_settings.h"
#include "board/run_state.h"
#include "sim/board/fpga.h"
#include "tests/support/frame_bench.h"
#include "tests/support/kernel_rig.h"
#include "tests/support/snmp_manager.h"

namespace zor::test {

using Codes = std::vector<int>;

// One controller in control of a small router, which sends its traps to a manager. `extra`
// objects are added to its configuration.
class SupervisedFrame : public testing::Test {
 protected:
  explicit SupervisedFrame(const std::string& extra = "")
      : rig(Firmware::kWhole, SmallRouter(extra)) {
    rig.Run([] {
      TrapDestinations workstation;
      workstation.push_back(MakeAddress(10, 20, 0, 254));
      EXPECT_TRUE(SaveTrapDestinations(workstation));
      ApplyTrapDestinations(workstation);
    });
    // An output card that is fitted but not configured is never read, and so counts as too hot.
    for (const auto& [first, last] : {std::pair{3, 8}, {25, 40}, {57, 64}}) {
      for (int slot = first; slot <= last; ++slot) frame.backplane.Pull(slot);
    }
    rig.RunFor(45s);  // Until the pulses that start-up sets off have ended.
    manager.TakeTraps();
  }

  // Switches the controller off and on, and waits until it has found the fans again.
  void Restart() {
    rig.RunFor(100ms);
    rig.PowerCycle();
    rig.RunFor(1s);
    ASSERT_TRUE(rig.RunUntil([] { return IsInControl(); }));
    rig.RunFor(4s);
  }

  void Work(const std::string& command) { ASSERT_EQ(rig.Control(command), "ok") << command; }

  // The traps that a command brings about within `time`.
  Codes TrapsAfter(const std::string& command, Time time) {
    Work(command);
    rig.RunFor(time);
    return manager.TakeTrapCodes();
  }

  bool ContactClosed() { return rig.top().device<sim::Fpga>().alarm_contact_closed(0); }

  // What a display prints, without carriage returns.
  std::string Shown(std::function<void()> display) {
    rig.console().Read();
    rig.Run(std::move(display));
    rig.RunFor(10ms);
    std::string text = rig.console().Read();
    std::erase(text, '\r');
    return text;
  }

  KernelRig rig;
  FrameBench frame{rig};
  SnmpManager manager{frame.peer};
};

}  // namespace zor::test
