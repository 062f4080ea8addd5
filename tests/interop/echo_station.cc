// The firmware's stack on a TAP device, for Linux to talk to. TCP port 7 echoes; UDP port 7
// answers with the length and the CRC-32 of each datagram. It runs until it is killed.
//
//   echo-station TAP PERCENT    (of the frames that are lost, and that are reordered)

#include <thread>

#include "base/byte_writer.h"
#include "net/ether/framing.h"
#include "net/socket.h"
#include "net/udp.h"
#include "sim/host/tap_bridge.h"
#include "tests/support/bare_stack.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

constexpr uint16_t kPort = 7;

// Losses cost the stack a second or more each, so time runs faster than the wall clock.
constexpr auto kStep = 1ms;
constexpr auto kPause = 20us;

void ServeStreams() {
  for (const int listener = ListenOn(kPort);;) EchoStream(accept(listener, nullptr));
}

void ServeDatagrams() {
  udp_socket_t endpoint;
  udp_socket(&endpoint);
  udp_bind(&endpoint, {kAnyAddress, kPort});
  for (std::array<uint8_t, 16384> buffer;;) {
    sockaddr sender;
    const size_t length = udp_recv(&endpoint, buffer, &sender);
    const uint32_t crc = ~ether_crc32(~0u, std::span(buffer).first(length));
    ByteWriter answer(buffer);
    answer.Be32(length);
    answer.Be32(crc);
    udp_sendto(&endpoint, answer.written(), sender);
  }
}

[[noreturn]] void Serve(const char* device, double chance) {
  KernelRig rig;
  rig.Run([] { StartBareStack(); });
  rig.Post(ServeStreams);
  rig.Post(ServeDatagrams);
  rig.RunFor(10ms);
  auto& segment = rig.rack().device<sim::EthernetSegment>(0);
  segment.SetFaults({.loss = chance, .reorder = chance});
  for (sim::TapBridge tap(segment, device);; std::this_thread::sleep_for(kPause)) {
    tap.Poll();
    rig.RunFor(kStep);
  }
}

}  // namespace
}  // namespace zor::test

int main(int argc, char** argv) {
  if (argc != 3) return EXIT_FAILURE;
  zor::test::Serve(argv[1], std::stod(argv[2]) / 100);
}
