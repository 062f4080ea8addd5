// TCP between the firmware and a host on a loss-free link. The times are the rack's, not the
// workstation's, so bytes_per_second is what the simulated board carries.

#include <benchmark/benchmark.h>

#include <string>

#include "base/assert.h"
#include "net/socket.h"
#include "tests/support/bare_stack.h"
#include "tests/support/kernel_rig.h"
#include "tests/support/net_peer.h"

namespace zor::test {
namespace {

constexpr uint16_t kPort = 9;
constexpr size_t kBytes = 8 << 20;

enum class Direction { kToController, kFromController };

// Moves the data in calls of `piece` bytes, and closes.
void Serve(int fd, Direction direction, size_t piece) {
  std::vector<uint8_t> buffer(piece);
  for (size_t moved = 0; moved < kBytes;) {
    const int count = direction == Direction::kToController ? recv(fd, buffer) : send(fd, buffer);
    ZOR_ASSERT(count > 0);
    moved += count;
  }
  socket_close(fd);
}

void TcpThroughput(benchmark::State& state, Direction direction) {
  KernelRig rig;
  int listener;
  rig.Run([&] {
    StartBareStack();
    listener = ListenOn(kPort);
  });
  NetPeer peer(rig);
  for (auto _ : state) {
    rig.Post([&] { Serve(accept(listener, nullptr), direction, state.range(0)); });
    TcpClient client = peer.Connect(kTopAddress, kPort);
    const Time start = rig.now();
    if (direction == Direction::kToController) client.Send(std::string(kBytes, 'x'));
    if (!client.WaitForClose(60s)) state.SkipWithError("the transfer stalled");
    state.SetIterationTime(std::chrono::duration<double>(rig.now() - start).count());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

void InRackTime(benchmark::internal::Benchmark* run) {
  run->Arg(512)->Arg(8192)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(TcpThroughput, to_controller, Direction::kToController)->Apply(InRackTime);
BENCHMARK_CAPTURE(TcpThroughput, from_controller, Direction::kFromController)->Apply(InRackTime);

}  // namespace
}  // namespace zor::test
