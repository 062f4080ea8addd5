// What a take costs on the whole road, from the router's entry to the packets on the card link and
// the route memory. The figures include the simulator's share: bus accesses and the cards.
#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

#include "base/bytes.h"
#include "kernel/timer.h"
#include "router/entry_points.h"
#include "router/ports/brimal_parser.h"
#include "tests/support/kernel_rig.h"
#include "tests/support/router_desk.h"

namespace zor::test {
namespace {

// Salvos of range(0) crosspoints, in a router of range(1) frames. Every run passes the same virtual
// time, so a salvo of none shows what the rack costs when idle.
void TakeSalvo(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  KernelRig rig(Firmware::kWhole,
                LoneSlave(state.range(1) == 1 ? sim::FrameKind::kSingle : sim::FrameKind::kFull));
  RouterDesk desk(rig);
  if (!desk.WaitUntilSettled()) return state.SkipWithError("the rack did not start");

  std::vector<TSrcDest> dests(count);
  std::iota(dests.begin(), dests.end(), 0);
  TSrcDest source = 0;
  for (auto _ : state) {
    source = (source + 1) % kSignalsPerFrame;
    const std::vector<TSrcDest> sources(count, source);
    std::vector<uint16_t> levels(count, kVideoLevelMask);
    rig.Post([&] { update_xpt_ARRAY(sources.data(), dests.data(), levels.data(), count); });
    rig.RunFor(200ms);
    if (count > 0 && desk.Trace(count) != source + 1) return state.SkipWithError("a take was lost");
    desk.switches().clear();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(TakeSalvo)
    ->ArgNames({"crosspoints", "frames"})
    ->ArgsProduct({{0, 576}, {1, 2}})
    ->Args({kMaxOutputs, 2})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

void ParseMultipleTake(benchmark::State& state) {
  BrimalTakeList takes;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseBrimalLine(AsBytes(".MV1-1728,1-864+1-864\r"), takes));
  }
  state.SetItemsProcessed(state.iterations() * takes.count);
}
BENCHMARK(ParseMultipleTake);

}  // namespace
}  // namespace zor::test
