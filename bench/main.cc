// The benchmarks; docs/performance.md says what each measures. One that cannot do its work throws.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "bench/callgrind.h"
#include "tests/support/linked_firmware.h"

int main(int argc, char** argv) try {
  zor::test::ResetLinkedFirmware();
  zor::test::AttachBareMachine();
  if (argc == 3 && std::string_view(argv[1]) == zor::test::kScenarioOption) {
    zor::test::RunScenario(argv[2]);
    return EXIT_SUCCESS;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
} catch (const std::exception& error) {
  std::cerr << "error: " << error.what() << "\n";
  return EXIT_FAILURE;
}
