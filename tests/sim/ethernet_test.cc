// The segments, the rig's peers on them, and the bridge to the loopback interface.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>

#include "sim/core/file_descriptor.h"
#include "sim/host/slirp_bridge.h"
#include "tests/support/net_peer.h"

namespace zor::test {
namespace {

class Ethernet : public testing::Test {
 protected:
  sim::Scheduler scheduler;
  sim::EthernetSegment segment{scheduler, sim::Random(1, "test")};
};

// The numbers of 1000 frames in the order in which they arrive.
std::vector<int> Arrivals(uint64_t seed, const sim::EthernetFaults& faults) {
  sim::Scheduler scheduler;
  sim::EthernetSegment segment(scheduler, sim::Random(seed, "test"));
  segment.SetFaults(faults);
  std::vector<int> numbers;
  sim::EthernetPort sender(segment, "a", [](ByteSpan) { ADD_FAILURE() << "an echo"; });
  sim::EthernetPort receiver(segment, "b",
                             [&](ByteSpan frame) { numbers.push_back(Be16At(AsText(frame), 0)); });
  for (int i = 0; i < 1000; ++i) sender.Send(AsBytes(Be16(i)));
  scheduler.RunFor(1s);
  return numbers;
}

TEST_F(Ethernet, FaultsFollowTheSeed) {
  EXPECT_TRUE(std::ranges::is_sorted(Arrivals(1, {})));
  EXPECT_NEAR(Arrivals(1, {.loss = 0.1}).size(), 900, 30);
  EXPECT_EQ(Arrivals(1, {.loss = 0.1}), Arrivals(1, {.loss = 0.1}));
  EXPECT_NE(Arrivals(1, {.loss = 0.1}), Arrivals(2, {.loss = 0.1}));
  const std::vector<int> reordered = Arrivals(1, {.reorder = 0.1});
  EXPECT_EQ(reordered.size(), 1000u);
  EXPECT_FALSE(std::ranges::is_sorted(reordered));
  EXPECT_TRUE(Arrivals(1, {.delay = 2s}).empty());
}

TEST_F(Ethernet, FramesQueueForTheLine) {
  sim::EthernetPort port(segment, "a", [](ByteSpan) {});
  EXPECT_EQ(port.Send(std::vector<uint8_t>(1514)), 123040ns);
  EXPECT_EQ(port.Send(std::vector<uint8_t>(1)), 123040ns + 6720ns);
}

TEST_F(Ethernet, PeersCarryAStreamThroughLossAndAStall) {
  segment.SetFaults({.loss = 0.05, .reorder = 0.05});
  NetPeer a(segment, kTopAddress);
  NetPeer b(segment);
  EXPECT_FALSE(a.Connect(kWorkstationAddress, 80).connected());
  TcpListener& listener = b.Listen(80);
  TcpClient sender = a.Connect(kWorkstationAddress, 80);
  TcpClient receiver = listener.Accept();

  std::string stream;
  for (uint32_t i = 0; i < 100'000; ++i) stream += Be32(i);
  receiver.Stall(5000);
  sender.Send(stream);
  sender.Close();
  EXPECT_FALSE(sender.Flush());
  EXPECT_EQ(receiver.received().size(), 5000u);
  receiver.Resume();
  EXPECT_TRUE(receiver.ReadToEnd(60s) == stream);
  EXPECT_TRUE(receiver.closed());
}

TEST(NetworkCommands, CutAndImpairANetwork) {
  Rig rig(OneController());
  rig.top().PowerOff();
  NetPeer a(rig, "10.20.1.8", 1);
  NetPeer b(rig, "10.20.1.9", 1);
  const std::pair<const char*, bool> steps[] = {
      {"ethernet 1 down", false}, {"ethernet 1 up", true},     {"ethernet 1 down top", true},
      {"net 1 loss 100", false},  {"net 1 loss 0", true},      {"net 0 loss 100", true},
      {"net 1 delay 900", true},  {"net 1 delay 1100", false},
  };
  for (const auto& [command, answered] : steps) {
    EXPECT_EQ(rig.Control(command), "ok");
    EXPECT_EQ(a.Ping(b.address()), answered) << command;
  }
}

// A socket on 127.0.0.1 at a free port between 10001 and 11023.
struct WorkstationSocket {
  explicit WorkstationSocket(int type) : fd(::socket(AF_INET, type | SOCK_NONBLOCK, 0)) {
    for (; low_port > 1; --low_port) {
      const sockaddr_in local{AF_INET, htons(10000 + low_port), {htonl(INADDR_LOOPBACK)}};
      if (::bind(fd.get(), reinterpret_cast<const ::sockaddr*>(&local), sizeof local) == 0) break;
    }
  }

  sim::FileDescriptor fd;
  uint16_t low_port = 1023;
};

TEST_F(Ethernet, TheBridgeMovesLowPortsUpAndPassesOnNothingElse) {
  sim::SlirpBridge bridge(segment);
  NetPeer rack(segment, kTopAddress);
  const auto poll_until = [&](const std::function<bool()>& done) {
    return rack.WaitUntil([&] { return bridge.Poll(), done(); }, 60s);
  };

  WorkstationSocket udp(SOCK_DGRAM);
  UdpPort& port = rack.Udp();
  const UdpDatagram astray{kTopAddress, port.port(), "127.0.0.1",
                           static_cast<uint16_t>(10000 + udp.low_port), "astray"};
  rack.SendFrame(EthernetFrame(rack.Resolve(kWorkstationAddress), rack.mac(), kIpv4EtherType,
                               astray.Encode().Encode()));
  port.SendTo(kWorkstationAddress, udp.low_port, "ping");
  char text[16] = {};
  ::sockaddr from{};
  socklen_t size = sizeof from;
  ASSERT_TRUE(poll_until([&] { return recvfrom(udp.fd.get(), text, 15, 0, &from, &size) > 0; }));
  EXPECT_STREQ(text, "ping");
  sendto(udp.fd.get(), "pong", 4, 0, &from, size);
  std::optional<UdpDatagram> answer;
  port.OnDatagram([&](const UdpDatagram& datagram) { answer = datagram; });
  ASSERT_TRUE(poll_until([&] { return answer.has_value(); }));
  EXPECT_EQ(answer->source, kWorkstationAddress);
  EXPECT_EQ(answer->source_port, udp.low_port);

  // Syslog leaves by unit 0, but from unit 2's address.
  rack.SendIp(
      UdpDatagram{"10.20.2.201", 49152, kWorkstationAddress, udp.low_port, "line"}.Encode());
  ASSERT_TRUE(poll_until([&] { return recvfrom(udp.fd.get(), text, 15, 0, &from, &size) > 0; }));
  EXPECT_STREQ(text, "line");

  WorkstationSocket tcp(SOCK_STREAM);
  ::listen(tcp.fd.get(), 1);
  const TcpClient client = rack.BeginConnect(kWorkstationAddress, tcp.low_port);
  EXPECT_TRUE(poll_until([&] { return client.connected(); }));
}

}  // namespace
}  // namespace zor::test
