// Loading a frame configuration: defaults, parse and checksum, against the number of routes.

#include <benchmark/benchmark.h>

#include <string>

#include "router/config/frame_config_reader.h"
#include "tests/support/zeld_text.h"

namespace zor {
namespace {

// Beyond 1728 the destinations repeat.
std::string FileWithRoutes(int64_t routes) {
  std::string text = "object KnownRouteMap() {\n";
  for (int64_t i = 0; i < routes; ++i) {
    // The port repeats every 576 and the destination every 1728, which is three times 576, so a
    // repeated destination gets the same text again: routes 0 and 1728 both write DST(1) with port
    // 1.
    const std::string port = std::to_string(i % 576 + 1);
    const std::string ports = port + "," + port + "\"\n";
    text += "  object DST(" + std::to_string(i % 1728 + 1) + ") {\n    route = \"1,2," + ports +
            "    routeEI = \"4,5," + ports + "  }\n";
  }
  return text + "}\n";
}

void LoadFrameConfiguration(benchmark::State& state) {
  // Static, so both keep their contents between iterations and between route counts. Begin
  // therefore heads each pass, inside the timed loop.
  static CFrameConfig bank;
  static CFrameConfigSemantics reader;
  const std::string text = FileWithRoutes(state.range(0));
  for (auto _ : state) {
    reader.Begin(bank);
    if (test::ParseText(text, reader) != Parser::kOk) state.SkipWithError("syntax error");
    bank.ComputeChecksum();
    // Without a use of the checksum the compiler could drop work whose result nobody reads.
    benchmark::DoNotOptimize(bank.checksum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(LoadFrameConfiguration)
    ->Arg(1728)
    ->Arg(4 * 1728)
    ->Arg(16 * 1728)
    ->Arg(64 * 1728)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace zor
