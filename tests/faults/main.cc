// fault-run SEED HOURS: see docs/fault_run.md.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/faults/fault_run.h"
#include "tests/support/linked_firmware.h"

// As for the tests. NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  using namespace zor::test;
  unsigned long long seed = 0;
  double hours = 0;
  // A wrong count of arguments or one that does not start with a number ends here with status 2,
  // apart from the 1 of a failed run.
  if (argc != 3 || std::sscanf(argv[1], "%llu", &seed) != 1 ||
      std::sscanf(argv[2], "%lf", &hours) != 1) {
    std::fputs("usage: fault-run SEED HOURS\n", stderr);
    return 2;
  }

  ResetLinkedFirmware();
  std::string failure;
  try {
    // Fractions of an hour count: 0.5 runs for 30 minutes.
    FaultRun(seed).Run(std::chrono::round<Time>(hours * 1.0h));
    return EXIT_SUCCESS;
  } catch (const FaultRun::Failure& broken) {
    failure = broken.what();
  } catch (const std::exception& error) {
    failure = std::string("the run itself went wrong, and can check no further: ") + error.what();
  }
  // Both handlers end up here. The arguments are printed as they were typed, so the replay gets
  // the same seed and hours.
  std::printf("FAILED: %s\nReplay it with: ./zor faults %s %s\n", failure.c_str(), argv[1],
              argv[2]);
  return EXIT_FAILURE;
}
