#pragma once

#include <functional>

#include "tests/support/rig.h"

namespace zor::test {

enum class Firmware {
  // The console and the kernel run, and no thread but the test's: it starts the drivers it needs.
  kKernelOnly,
  // The whole firmware starts as usual, beside the test's threads.
  kWhole,
};

// A rack whose top controller runs the firmware that is linked into the test program, so that a
// test can call it, from kernel threads. Its statics start afresh at every start of the controller,
// as the module's do; the test's own do not, so keep kernel objects in locals. Only one can exist
// at a time.
//
//   KernelRig rig;
//   rig.Run([&] { nv_init(...); EXPECT_EQ(nv_store(...), 0); });
//
// A body may touch the simulator's models, but never let the rack run (RunFor, WaitFor and so on):
// it passes time by sleeping.
class KernelRig : public Rig {
 public:
  static constexpr int kTestPriority = 27;

  explicit KernelRig(Firmware firmware = Firmware::kKernelOnly,
                     sim::RackOptions options = OneController());

  // Runs the rack until `body` has returned; a test failure if it does not.
  void Run(std::function<void()> body, Time limit = 120s, int priority = kTestPriority);
  // The same, but returns false if the body overruns, or if the controller is reset or loses power.
  [[nodiscard]] bool TryRun(std::function<void()> body, Time limit = 120s,
                            int priority = kTestPriority);

  // Has `body` started within a tick, once the rack runs. For use outside bodies.
  void Post(std::function<void()> body, int priority = kTestPriority);
  // Starts `body` as one more thread, at once. For use inside a body.
  static void Spawn(int priority, std::function<void()> body, const char* name = "test");

  // Switches the top controller off and on. Bodies that had not finished are abandoned.
  void PowerCycle();
};

}  // namespace zor::test
