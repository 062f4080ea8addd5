// What takes cost the controller in control, in instructions. Each arrives as Brimal on port 3737
// of a pair, and is checked at the cards.

#include <benchmark/benchmark.h>

#include "base/bytes.h"
#include "bench/callgrind.h"
#include "bench/on_air.h"
#include "router/ports/brimal_parser.h"
#include "sim/frame/card_link.h"
#include "sim/frame/video_references.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

using sim::FrameKind;

constexpr int kSource = 7;
constexpr int kSingleTakes = 576;
constexpr Time kBetweenSingleTakes = 5ms;

sim::RackOptions MasterPair(FrameKind frame) { return {.frame = frame}; }

struct Studio {
  explicit Studio(sim::RackOptions options) : rig(Firmware::kWhole, std::move(options)), desk(rig) {
    RunUntilOnAir(rig, desk);
    client = desk.Connect();
    desk.RunToStartOfFrame();
  }

  void CheckOutputs(int outputs) const {
    for (int output = 1; output <= outputs; ++output) {
      Require(desk.Trace(output) == kSource, "a take was lost");
    }
  }

  KernelRig rig;
  RouterDesk desk;
  TcpClient client;
};

// One line takes all the outputs, so one decide pulse executes them. Counts all that the
// controller does from that pulse until the last of them has crossed the card link.
void TakeSalvo(sim::RackOptions options, int outputs) {
  Studio studio(std::move(options));
  sim::Rack& rack = studio.rig.rack();
  int sent = 0;
  rack.device<sim::VideoReferences>().ref50.OnPulse([&](sim::FrameClock::Pulse kind) {
    if (kind != sim::FrameClock::Pulse::kDecide || sent > 0) return;
    StartCounting();
  });
  rack.device<sim::CardLink>().on_request = [&](const sim::CardRequest& request) {
    if (request.crosspoints.empty()) return;
    sent += static_cast<int>(request.crosspoints.size());
    if (sent == outputs) StopCounting();
  };
  studio.client.Send(".MV1-" + std::to_string(outputs) + "," + std::to_string(kSource) + "\r");
  studio.rig.RunFor(1s);
  Require(sent == outputs, "the card link carried " + std::to_string(sent) + " crosspoints");
  studio.CheckOutputs(outputs);
}

// Counts a fixed stretch of time, in which `takes` lines come one by one and are tallied.
void TakeSingly(FrameKind frame, int takes) {
  Studio studio(MasterPair(frame));
  StartCounting();
  for (int output = 1; output <= kSingleTakes; ++output) {
    if (output <= takes) studio.client.Send(TakeLine(output, kSource));
    studio.rig.RunFor(kBetweenSingleTakes);
  }
  studio.rig.RunFor(200ms);
  StopCounting();
  studio.CheckOutputs(takes);
}

void Report(benchmark::State& state, Instructions count, int crosspoints) {
  state.counters["instructions"] = static_cast<double>(count.module / crosspoints);
  state.counters["of_them_in_arch_host"] = static_cast<double>(count.host_port / crosspoints);
}

void AddSalvo(const std::string& rack, const sim::RackOptions& options, int outputs) {
  const std::string name = AddScenario("PerCrosspoint/" + rack + "/" + std::to_string(outputs),
                                       [=] { TakeSalvo(options, outputs); });
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
    for (auto _ : state) Report(state, CountInstructions(name), outputs);
  })->Iterations(1)->Unit(benchmark::kSecond);
}

// The same stretch without takes is subtracted.
void AddSingleTakes(const std::string& rack, FrameKind frame) {
  const std::string name = AddScenario("PerTake/" + rack, [=] { TakeSingly(frame, kSingleTakes); });
  const std::string idle_name = AddScenario("Idle/" + rack, [=] { TakeSingly(frame, 0); });
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      const Instructions busy = CountInstructions(name);
      const Instructions idle = CountInstructions(idle_name);
      Report(state, {busy.module - idle.module, busy.host_port - idle.host_port}, kSingleTakes);
    }
  })->Iterations(1)->Unit(benchmark::kSecond);
}

[[maybe_unused]] const bool added = [] {
  AddSalvo("full", MasterPair(FrameKind::kFull), kMaxOutputs);
  AddSalvo("full_slave", SlavePair(FrameKind::kFull), kMaxOutputs);
  AddSalvo("full", MasterPair(FrameKind::kFull), kSignalsPerFrame);
  AddSalvo("single", MasterPair(FrameKind::kSingle), kSignalsPerFrame);
  AddSingleTakes("full", FrameKind::kFull);
  AddSingleTakes("single", FrameKind::kSingle);
  return true;
}();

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
