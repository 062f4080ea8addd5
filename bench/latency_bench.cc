// How long the default rack takes, in its own time: from a take to the cards, and from a take-over
// until the cards are set up.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

#include "bench/on_air.h"
#include "sim/frame/card_link.h"
#include "sim/frame/video_references.h"
#include "tests/support/ftp_user.h"
#include "tests/support/snmp_manager.h"

namespace zor::test {
namespace {

constexpr Time kFrame = 40ms;
constexpr int kOutputs = 576;
constexpr int kTakes = 2000;
constexpr size_t kFileSize = 24 << 20;  // Many short transfers would use up the sockets.
constexpr uint16_t kSnmpPort = 161;

// Walks the whole tree again and again, as fast as the agent answers.
class EndlessWalk : Pinned {
 public:
  explicit EndlessWalk(NetPeer& peer) : port_(peer.Udp()) {
    port_.OnDatagram([this](const UdpDatagram& datagram) {
      const SnmpResponse response = ParseSnmpResponse(datagram.data);
      if (response.status != kNoError) ++walks_;
      AskAfter(response.status == kNoError ? response.bindings.at(0).name : kRoot);
    });
    AskAfter(kRoot);
  }

  int walks() const { return walks_; }

 private:
  static constexpr char kRoot[] = "1.3";

  void AskAfter(const std::string& name) {
    port_.SendTo(kTopAddress, kSnmpPort, MakeSnmpRequest(SnmpVerb::kGetNext, "harbor", {{name}}));
  }

  UdpPort& port_;
  int walks_ = 0;
};

// Sends one take in every frame, and times each until its packet has crossed the card link.
class TakeTimer : Pinned {
 public:
  TakeTimer(Rig& rig, RouterDesk& desk, uint16_t port)
      : rig_(rig), client_(desk.Connect(Position::kTop, port)) {
    rig.rack().device<sim::VideoReferences>().ref50.OnPulse([&](sim::FrameClock::Pulse pulse) {
      if (pulse == sim::FrameClock::Pulse::kDecide) {
        last_decide_ = rig_.now();
      } else if (planned_ < kTakes) {
        const int number = planned_++;
        desk.workstation().After(Phase(number), [this, number] { Send(number); });
      }
    });
    rig.rack().device<sim::CardLink>().on_request = [this](const sim::CardRequest& request) {
      for (const auto& [dest, source] : request.crosspoints) Arrive(dest + 1, source + 1);
    };
  }

  bool all_sent() const { return planned_ == kTakes; }

  void Report(benchmark::State& state) const {
    Require(latencies_.size() == kTakes, "a take was lost");
    state.counters["best_ms"] = Milliseconds(std::ranges::min(latencies_));
    state.counters["worst_ms"] = Milliseconds(std::ranges::max(latencies_));
    state.counters["worst_to_pulse_ms"] = Milliseconds(worst_to_pulse_);
    state.counters["worst_after_pulse_ms"] = Milliseconds(worst_after_pulse_);
  }

 private:
  // The takes that wait longest just miss a sync pulse, so half of them crowd around it. The others
  // are spread over the frame.
  static Time Phase(int number) {
    constexpr Time kCrowd = 1ms;
    const Time spread = number % 2 == 0 ? kFrame : kCrowd;
    return kFrame - spread / 2 + spread * number / kTakes;
  }

  void Send(int number) {
    const std::pair route{number % kOutputs + 1, number / kOutputs + 2};
    under_way_[route] = rig_.now();
    client_.Send(TakeLine(route.first, route.second));
  }

  void Arrive(int dest, int source) {
    const auto take = under_way_.extract({dest, source});
    if (!take) return;
    latencies_.push_back(rig_.now() - take.mapped());
    worst_to_pulse_ = std::max(worst_to_pulse_, last_decide_ - take.mapped());
    worst_after_pulse_ = std::max(worst_after_pulse_, rig_.now() - last_decide_);
  }

  Rig& rig_;
  TcpClient client_;
  int planned_ = 0;
  std::map<std::pair<int, int>, Time> under_way_;
  std::vector<Time> latencies_;
  Time last_decide_{};
  Time worst_to_pulse_{};
  Time worst_after_pulse_{};
};

// Keeps the FTP server and the SNMP agent busy until all takes are sent.
void RunUnderLoad(Rig& rig, NetPeer& peer, const TakeTimer& takes, benchmark::State& state) {
  const std::string file(kFileSize, 'x');
  FtpUser ftp(rig, peer);
  const EndlessWalk walk(peer);
  int transfers = 0;
  for (; !takes.all_sent(); transfers += 2) {
    const bool sound =
        ftp.Store("load.bin", file).starts_with("226") && ftp.Fetch("load.bin") == file;
    Require(sound, "FTP failed: " + ftp.last_reply());
  }
  rig.RunFor(1s);
  Require(walk.walks() > 0, "no SNMP walk ended");
  state.counters["ftp_transfers"] = transfers;
  state.counters["snmp_walks"] = walk.walks();
}

void TakeLatency(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig;
    RouterDesk desk(rig);
    RunUntilOnAir(rig, desk);
    TakeTimer takes(rig, desk, static_cast<uint16_t>(state.range(0)));
    if (state.range(1) != 0) {
      RunUnderLoad(rig, desk.workstation(), takes, state);
    } else {
      rig.RunFor(kTakes * kFrame + 1s);
    }
    takes.Report(state);
  }
}
BENCHMARK(TakeLatency)
    ->ArgNames({"port", "loaded"})
    ->ArgsProduct({{kBrimalPort1, kSystemControllerPort}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// From the first packet of the controller that takes over until it has polled every slot twice.
void SweepsAfterTakeOver(benchmark::State& state) {
  using Kind = sim::CardRequest::Kind;
  for (auto _ : state) {
    Rig rig;
    RouterDesk desk(rig);
    RunUntilOnAir(rig, desk);
    std::optional<sim::CardRequest> first;
    bool has_moved_on = false;
    std::vector<Time> sweep_starts;
    int writes = 0;
    rig.rack().device<sim::CardLink>(1).on_request = [&](const sim::CardRequest& request) {
      if (request.card == sim::CardRequest::kEveryCard) return;
      if (request.kind == Kind::kWrite) {
        if (sweep_starts.size() == 1) ++writes;
        return;
      }
      if (!first) first = request;
      const bool elsewhere = request.card != first->card;
      if (!elsewhere && (has_moved_on || sweep_starts.empty())) sweep_starts.push_back(rig.now());
      has_moved_on = elsewhere;
    };
    rig.Control("power off top");
    Require(rig.RunUntil([&] { return sweep_starts.size() > 2; }), "nobody took over");
    state.counters["first_ms"] = Milliseconds(sweep_starts[1] - sweep_starts[0]);
    state.counters["first_writes"] = writes;
    state.counters["second_ms"] = Milliseconds(sweep_starts[2] - sweep_starts[1]);
  }
}
BENCHMARK(SweepsAfterTakeOver)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zor::test
