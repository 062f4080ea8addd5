// The entry of every test program.

#include <gtest/gtest.h>

#include "tests/support/linked_firmware.h"

// The firmware has no heap, and a fiber that is dropped at a reset takes the test's own
// allocations with it. NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

class FreshFirmware : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    zor::test::ResetLinkedFirmware();
    zor::test::AttachBareMachine();
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new FreshFirmware);
  return RUN_ALL_TESTS();
}
