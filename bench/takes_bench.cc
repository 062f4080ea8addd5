// What takes cost the controller in control, in instructions. Each arrives as Brimal on port 3737
// of a pair, and is checked at the cards.

#include <benchmark/benchmark.h>

#include <climits>
#include <cmath>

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

constexpr int kWriterPriority = 17;  // Of WRITEXPT50.
constexpr int kSource = 7;
constexpr int kSingleTakes = 576;
constexpr Time kBetweenSingleTakes = 5ms;

// Whether the client that sent a salvo is still there to be tallied when it is executed.
enum class Client { kLeaves, kStays };

sim::RackOptions MasterPair(FrameKind frame) { return {.frame = frame}; }

std::string SalvoLine(int outputs, int source) {
  return ".MV1-" + std::to_string(outputs) + "," + std::to_string(source) + "\r";
}

// A rack on air, with a route on every output.
struct Studio {
  explicit Studio(const sim::RackOptions& options) : rig(Firmware::kWhole, options), desk(rig) {
    RunUntilOnAir(rig, desk);
    client = desk.Connect();
    const int outputs = options.frame == FrameKind::kFull ? kMaxOutputs : kSignalsPerFrame;
    client.Send(SalvoLine(outputs, kSource - 1));
    rig.RunFor(20s);  // For the serial ports to report it.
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

struct Salvo {
  const char* rack;
  sim::RackOptions options;
  int outputs;
  Client client = Client::kStays;
};

// One line takes all the outputs, so one decide pulse executes them. Counts from that pulse until
// the last of them has crossed the card link.
void TakeSalvo(const Salvo& salvo, int least_urgent_priority) {
  const int outputs = salvo.outputs;
  Studio studio(salvo.options);
  CountDownToPriority(least_urgent_priority);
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
  studio.client.Send(SalvoLine(outputs, kSource));
  if (salvo.client == Client::kLeaves) studio.client.Close();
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

template <typename Measure>
void AddBenchmark(const std::string& name, Measure measure) {
  const auto run = [measure](benchmark::State& state) {
    for (auto _ : state) measure(state.counters);
  };
  benchmark::RegisterBenchmark(name.c_str(), run)->Iterations(1)->Unit(benchmark::kSecond);
}

double Each(int64_t instructions, int count) {
  return std::round(static_cast<double>(instructions) / count);
}

// "switching" is all that can hold the packets up: the writer and whatever outranks it.
// "all_threads" adds the work that fills the writer's waits for the link, chiefly tallies.
void AddSalvo(const Salvo& salvo) {
  const std::string name =
      std::string("PerCrosspoint/") + salvo.rack + "/" + std::to_string(salvo.outputs);
  AddScenario(name + "/switching", [=] { TakeSalvo(salvo, kWriterPriority); });
  AddScenario(name + "/all_threads", [=] { TakeSalvo(salvo, INT_MAX); });
  AddBenchmark(name, [=](benchmark::UserCounters& counters) {
    const Instructions switching = CountInstructions(name + "/switching");
    counters["switching"] = Each(switching.module, salvo.outputs);
    counters["switching_in_arch_host"] = Each(switching.host_port, salvo.outputs);
    counters["all_threads"] = Each(CountInstructions(name + "/all_threads").module, salvo.outputs);
  });
}

// The same stretch without takes is subtracted.
void AddSingleTakes(const std::string& rack, FrameKind frame) {
  const std::string name = "PerTake/" + rack;
  AddScenario(name, [=] { TakeSingly(frame, kSingleTakes); });
  AddScenario(name + "/idle", [=] { TakeSingly(frame, 0); });
  AddBenchmark(name, [=](benchmark::UserCounters& counters) {
    counters["all_threads"] = Each(
        CountInstructions(name).module - CountInstructions(name + "/idle").module, kSingleTakes);
  });
}

[[maybe_unused]] const bool added = [] {
  AddSalvo({"full_slave_no_client", SlavePair(FrameKind::kFull), kMaxOutputs, Client::kLeaves});
  AddSalvo({"full_slave", SlavePair(FrameKind::kFull), kMaxOutputs});
  AddSalvo({"full", MasterPair(FrameKind::kFull), kMaxOutputs});
  AddSalvo({"full", MasterPair(FrameKind::kFull), kSignalsPerFrame});
  AddSalvo({"single", MasterPair(FrameKind::kSingle), kSignalsPerFrame});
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
