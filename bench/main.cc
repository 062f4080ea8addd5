#include <benchmark/benchmark.h>

#include "tests/support/linked_firmware.h"

int main(int argc, char** argv) {
  zor::test::ResetLinkedFirmware();
  zor::test::AttachBareMachine();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
