// What a pair on air costs when nothing happens, chiefly the standby's steady comparison of its
// route table with that of the controller in control: instructions a minute on the top controller,
// in control or standby, and bytes a minute on the peer link. Nothing differs, so nothing may be
// tallied.

#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/callgrind.h"
#include "bench/on_air.h"
#include "sim/frame/ethernet_segment.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

using sim::FrameKind;
using enum sim::Position;

constexpr int kPeerLinkUnit = 1;
constexpr Time kStretch = 2min;
constexpr Time kButtonHeld = 2500ms;

struct Quiet {
  uint64_t peer_link_bytes = 0;
  size_t tallies = 0;  // Bytes sent to a Brimal port of either controller.
};

// A pair on air with a route on every output, the top in control or, after a change-over by the
// bottom's take-control button, standby. Counts a stretch of idle time.
Quiet StandStill(FrameKind frame, bool top_in_control) {
  KernelRig rig(Firmware::kWhole, SlavePair(frame));
  RouterDesk desk(rig);
  RunUntilOnAir(rig, desk);
  TcpClient top = desk.Connect(kTop);
  TcpClient bottom = desk.Connect(kBottom);
  top.Send(".MV1-" + std::to_string(desk.backplane().outputs()) + ",7\r");
  if (!top_in_control) {
    rig.Control("button control press bottom");
    rig.RunFor(kButtonHeld);
    rig.Control("button control release bottom");
    Require(rig.RunUntil([&] { return desk.IsDriving(kBottom) && !desk.IsDriving(kTop); }, 30s),
            "the bottom did not take control");
  }
  rig.RunFor(60s);  // The new controller in control sets up the cards, and retakes every route.
  top.TakeAll();
  bottom.TakeAll();

  Quiet quiet;
  auto& link = rig.rack().device<sim::EthernetSegment>(kPeerLinkUnit);
  link.SetDropFilter([&](std::span<const uint8_t> packet) {
    quiet.peer_link_bytes += packet.size();
    return false;
  });
  StartCounting();
  rig.RunFor(kStretch);
  StopCounting();
  link.SetDropFilter(nullptr);
  quiet.tallies = top.TakeAll().size() + bottom.TakeAll().size();
  return quiet;
}

double PerMinute(double amount) { return std::round(amount / (kStretch / 1min)); }

void AddStandStill(const std::string& rack, FrameKind frame, bool top_in_control) {
  const std::string name =
      "StandingStill/" + rack + (top_in_control ? "/top_in_control" : "/top_standby");
  AddScenario(name, [=] { StandStill(frame, top_in_control); });
  const auto run = [=](benchmark::State& state) {
    for (auto _ : state) {
      const Quiet quiet = StandStill(frame, top_in_control);
      Require(quiet.tallies == 0, "a pair at rest told its ports something");
      state.counters["instructions_a_minute"] = PerMinute(CountInstructions(name).module);
      state.counters["peer_link_bytes_a_minute"] =
          PerMinute(static_cast<double>(quiet.peer_link_bytes));
    }
  };
  benchmark::RegisterBenchmark(name.c_str(), run)->Iterations(1)->Unit(benchmark::kSecond);
}

[[maybe_unused]] const bool added = [] {
  for (const bool top_in_control : {true, false}) {
    AddStandStill("single", FrameKind::kSingle, top_in_control);
    AddStandStill("full", FrameKind::kFull, top_in_control);
  }
  return true;
}();

}  // namespace
}  // namespace zor::test
