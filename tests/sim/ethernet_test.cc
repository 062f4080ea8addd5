// The segments, the rig's peers on them, and the bridge to the loopback interface.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "sim/core/error.h"
#include "sim/core/file_descriptor.h"
#include "sim/host/slirp_bridge.h"
#include "tests/support/net_peer.h"

namespace zor::test {
namespace {

// Gives each test its own segment in simulated time. The segment holds on to the scheduler, so the
// scheduler is declared first and destroyed last.
class Ethernet : public testing::Test {
 protected:
  sim::Scheduler scheduler;
  sim::EthernetSegment segment{scheduler, sim::Random(1, "test")};
};

// The numbers of 1000 frames in the order in which they arrive.
std::vector<int> Arrivals(uint64_t seed, const sim::EthernetFaults& faults) {
  // Every call builds its own scheduler and segment, so two calls with the same seed and faults
  // start from the same state and can be compared.
  sim::Scheduler scheduler;
  sim::EthernetSegment segment(scheduler, sim::Random(seed, "test"));
  segment.SetFaults(faults);
  std::vector<int> numbers;
  // A port must not hear its own frames.
  sim::EthernetPort sender(segment, "a", [](ByteSpan) { ADD_FAILURE() << "an echo"; });
  sim::EthernetPort receiver(segment, "b",
                             [&](ByteSpan frame) { numbers.push_back(Be16At(AsText(frame), 0)); });
  for (int i = 0; i < 1000; ++i) sender.Send(AsBytes(Be16(i)));
  // Frames that would arrive after this second are missing from the result, which is how the 2 s
  // delay below yields an empty list.
  scheduler.RunFor(1s);
  return numbers;
}

TEST_F(Ethernet, FaultsFollowTheSeed) {
  EXPECT_TRUE(std::ranges::is_sorted(Arrivals(1, {})));
  // A loss of 0.1 leaves about 900 of 1000 frames; the margin of 30 allows for chance.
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
  // Preamble, checksum and gap add 24 bytes to the 1514, and 1538 bytes at 10 ns a bit take 123040
  // ns.
  EXPECT_EQ(port.Send(std::vector<uint8_t>(1514)), 123040ns);
  // No simulated time has passed, so this frame waits for the first. Its one byte is padded to 60,
  // and 84 bytes with the overhead take 6720 ns.
  EXPECT_EQ(port.Send(std::vector<uint8_t>(1)), 123040ns + 6720ns);
}

TEST_F(Ethernet, PeersCarryAStreamThroughLossAndAStall) {
  segment.SetFaults({.loss = 0.05, .reorder = 0.05});
  NetPeer a(segment, kTopAddress);
  NetPeer b(segment);
  // Nothing listens on port 80 yet, so this connection must fail.
  EXPECT_FALSE(a.Connect(kWorkstationAddress, 80).connected());
  TcpListener& listener = b.Listen(80);
  TcpClient sender = a.Connect(kWorkstationAddress, 80);
  TcpClient receiver = listener.Accept();

  std::string stream;
  // Each group of four bytes is a different number, so a lost, repeated or swapped piece shows up
  // in the comparison. The stream is 400,000 bytes long, far more than the receiver takes while
  // stalled.
  for (uint32_t i = 0; i < 100'000; ++i) stream += Be32(i);
  receiver.Stall(5000);
  sender.Send(stream);
  sender.Close();
  // Cannot finish while the receiver has taken only 5000 bytes. The close requested before it must
  // still let the rest through after `Resume`.
  EXPECT_FALSE(sender.Flush());
  EXPECT_EQ(receiver.received().size(), 5000u);
  receiver.Resume();
  // Compared inside EXPECT_TRUE so that a mismatch does not print both long strings.
  EXPECT_TRUE(receiver.ReadToEnd(60s) == stream);
  EXPECT_TRUE(receiver.closed());
}

TEST(NetworkCommands, CutAndImpairANetwork) {
  Rig rig(OneController());
  // The two peers talk to each other, so the controller is not needed.
  rig.top().PowerOff();
  NetPeer a(rig, "10.20.1.8", 1);
  NetPeer b(rig, "10.20.1.9", 1);
  // The steps build on each other, so their order matters: "loss 0" undoes "loss 100" before the
  // delays are tried. Cutting only the top controller's link, or impairing network 0, must leave
  // the peers on network 1 in touch. The two delays lie on either side of what a ping waits for.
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

// Sockets of one type, at one port between 10001 and 11023 that is free on each address.
struct WorkstationSockets {
  // Tries 11023 first and goes down until one port can be bound on every address. A failed bind
  // leaves fewer sockets than addresses, which sends the loop on to the next port.
  WorkstationSockets(int type, std::initializer_list<Ipv4> addresses) {
    for (; low_port > 1; --low_port) {
      // Closes the sockets that the previous port left behind.
      fds.clear();
      for (const Ipv4 address : addresses) {
        // Non-blocking, so a test can ask for data or a connection that must not be there without
        // hanging.
        sim::FileDescriptor fd(::socket(AF_INET, type | SOCK_NONBLOCK, 0));
        const sockaddr_in local{AF_INET, htons(10000 + low_port), {htonl(address.value)}};
        if (::bind(fd.get(), reinterpret_cast<const ::sockaddr*>(&local), sizeof local) != 0) break;
        if (type == SOCK_STREAM) ::listen(fd.get(), 1);
        fds.push_back(std::move(fd));
      }
      if (fds.size() == addresses.size()) return;
    }
  }

  int operator[](size_t i) const { return fds.at(i).get(); }

  std::vector<sim::FileDescriptor> fds;
  // The port as the rack names it; the sockets are bound 10000 higher, so 1023 stands for 11023.
  uint16_t low_port = 1023;
};

// The rack's address on the workstation, and another one, where nothing must arrive.
struct Loopbacks {
  Ipv4 rack;
  Ipv4 other;
};

class Bridge : public Ethernet, public testing::WithParamInterface<Loopbacks> {};

TEST_P(Bridge, TakesWhatTheRackSendsToItsAddressMovesLowPortsUpAndPassesOnNothingElse) {
  const auto [address, other] = GetParam();
  sim::SlirpBridge bridge(segment, address.value);
  NetPeer rack(segment, kTopAddress);
  // Polls the bridge before each check of the condition, so that packets pass between the
  // simulated segment and the host's sockets while the test waits.
  const auto poll_until = [&](const std::function<bool()>& done) {
    return rack.WaitUntil([&] { return bridge.Poll(), done(); }, 60s);
  };
  char text[16] = {};
  sockaddr_in from{};
  socklen_t size = sizeof from;
  const auto receive = [&](int fd) {
    // `recvfrom` overwrites the size, so it is set anew for each call. Reading at most 15 bytes
    // leaves room for the terminator, and a failed read, with length -1, leaves an empty text.
    size = sizeof from;
    const ssize_t length = recvfrom(fd, text, 15, 0, reinterpret_cast<::sockaddr*>(&from), &size);
    text[std::max<ssize_t>(length, 0)] = '\0';
    return length > 0;
  };

  WorkstationSockets udp(SOCK_DGRAM, {address, other});
  UdpPort& port = rack.Udp();
  // Addressed to the loopback address itself, at the port where `udp[0]` listens. It would be
  // received if the bridge passed it on, and since it is sent before "ping", it would be the first
  // text read.
  const UdpDatagram astray{kTopAddress, port.port(), address,
                           static_cast<uint16_t>(10000 + udp.low_port), "astray"};
  // Built by hand to reach the workstation's hardware address with a foreign IP destination.
  rack.SendFrame(EthernetFrame(rack.Resolve(kWorkstationAddress), rack.mac(), kIpv4EtherType,
                               astray.Encode().Encode()));
  port.SendTo(kWorkstationAddress, udp.low_port, "ping");
  ASSERT_TRUE(poll_until([&] { return receive(udp[0]); }));
  EXPECT_STREQ(text, "ping");
  // `from` is now the bridge's socket on the host, where the answers below are sent.
  EXPECT_EQ(ntohl(from.sin_addr.s_addr), address.value);

  // The answer counts as the workstation's from whichever loopback address it comes.
  std::vector<UdpDatagram> answers;
  port.OnDatagram([&](const UdpDatagram& datagram) { answers.push_back(datagram); });
  for (const int fd : {udp[0], udp[1]}) {
    sendto(fd, "pong", 4, 0, reinterpret_cast<const ::sockaddr*>(&from), size);
  }
  ASSERT_TRUE(poll_until([&] { return answers.size() == 2; }));
  for (const UdpDatagram& answer : answers) {
    EXPECT_EQ(answer.source, kWorkstationAddress);
    // The port is moved back down, so the rack sees the answer come from the port it wrote to.
    EXPECT_EQ(answer.source_port, udp.low_port);
    EXPECT_EQ(answer.data, "pong");
  }

  // Syslog leaves by unit 0, but from unit 2's address.
  rack.SendIp(
      UdpDatagram{"10.20.2.201", 49152, kWorkstationAddress, udp.low_port, "line"}.Encode());
  ASSERT_TRUE(poll_until([&] { return receive(udp[0]); }));
  EXPECT_STREQ(text, "line");

  // The search for a free port is made again for TCP, so this port may differ from the UDP one.
  WorkstationSockets tcp(SOCK_STREAM, {address, other});
  // Only begins the connection, because the bridge has to be polled while it is being set up.
  const TcpClient client = rack.BeginConnect(kWorkstationAddress, tcp.low_port);
  EXPECT_TRUE(poll_until([&] { return client.connected(); }));
  const sim::FileDescriptor accepted(::accept(tcp[0], nullptr, nullptr));
  EXPECT_TRUE(accepted.valid());

  // By now datagrams and a connection have passed, and none may have reached the other address.
  EXPECT_FALSE(receive(udp[1])) << text;
  EXPECT_LT(::accept(tcp[1], nullptr, nullptr), 0);
}

// The second pair swaps the roles, so neither address can pass merely by being a default.
INSTANTIATE_TEST_SUITE_P(Loopback, Bridge,
                         testing::Values(Loopbacks{"127.0.0.1", "127.0.0.3"},
                                         Loopbacks{"127.0.0.3", "127.0.0.1"}));

// A loopback address that belongs to this process alone, since a bridge takes the ports of a
// rack there; `last` tells apart those of one process.
Ipv4 OwnLoopback(uint8_t last) {
  const auto pid = static_cast<uint32_t>(getpid());
  return Ipv4(0x7f000000u | (128 + pid / 256 % 127) << 16 | pid % 256 << 8 | last);
}

// A request of the workstation is answered where it came from, not at the rack's address.
TEST_F(Ethernet, TheBridgeAnswersTheWorkstationWhereItAsked) {
  const Ipv4 address = OwnLoopback(0xfe);
  sim::SlirpBridge bridge(segment, address.value);
  // No TCP ports are listed; the UDP request below is forwarded nonetheless.
  bridge.Forward(address.value, Ipv4(kTopAddress).value, {});
  NetPeer rack(segment, kTopAddress);
  UdpPort& agent = rack.Udp(161);
  agent.OnDatagram([&](const UdpDatagram& request) {
    agent.SendTo(request.source, request.source_port, "answer");
  });

  const sim::FileDescriptor asker(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0));
  const sockaddr_in local{AF_INET, 0, {htonl(INADDR_LOOPBACK)}};
  ASSERT_EQ(::bind(asker.get(), reinterpret_cast<const ::sockaddr*>(&local), sizeof local), 0);
  // The agent's port 161 is found 10000 higher on the workstation.
  const sockaddr_in service{AF_INET, htons(10161), {htonl(address.value)}};
  sendto(asker.get(), "ask", 3, 0, reinterpret_cast<const ::sockaddr*>(&service), sizeof service);
  char text[16] = {};
  EXPECT_TRUE(
      rack.WaitUntil([&] { return bridge.Poll(), recv(asker.get(), text, 15, 0) > 0; }, 60s));
  EXPECT_STREQ(text, "answer");
}

// A port that no controller serves, such as the system controller's in slave mode, refuses a
// connection on the workstation rather than accept it and then close it. One that the FTP
// server names for a passive transfer is forwarded all the same.
TEST_F(Ethernet, TheBridgeRefusesWhatIsNotServedUntilAPassiveReplyNamesIt) {
  const Ipv4 address = OwnLoopback(0xfd);
  sim::SlirpBridge bridge(segment, address.value);
  const uint16_t served[] = {21, 3737};
  bridge.Forward(address.value, Ipv4(kTopAddress).value, served);
  NetPeer rack(segment, kTopAddress);
  std::vector<TcpClient> accepted;
  // The rack listens on 4000 as well, so the refusal below is the bridge's doing and not the
  // rack's.
  for (const uint16_t port : {21, 3737, 4000}) {
    rack.Listen(port).OnAccept([&](TcpClient client) { accepted.push_back(std::move(client)); });
  }
  const auto poll_until = [&](const std::function<bool()>& done) {
    return rack.WaitUntil([&] { return bridge.Poll(), done(); }, 60s);
  };
  std::vector<sim::FileDescriptor> clients;
  // The error of a connection from the workstation, 0 for none.
  const auto connect = [&](uint16_t port) {
    // Kept in the vector so that the connection stays open until the test ends. The socket blocks,
    // yet `connect` returns without a poll of the bridge, since the host's kernel completes or
    // refuses the connection by itself.
    clients.emplace_back(::socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in to{AF_INET, htons(port), {htonl(address.value)}};
    const int result =
        ::connect(clients.back().get(), reinterpret_cast<const ::sockaddr*>(&to), sizeof to);
    return result == 0 ? 0 : errno;
  };

  EXPECT_EQ(connect(4000), ECONNREFUSED);
  ASSERT_EQ(connect(3737), 0);
  EXPECT_TRUE(poll_until([&] { return accepted.size() == 1; }));

  // Port 21 is reached at 10021, whereas 3737 keeps its number.
  ASSERT_EQ(connect(10021), 0);
  const int ftp = clients.back().get();
  ASSERT_TRUE(poll_until([&] { return accepted.size() == 2; }));
  // The last two numbers give the port: 15 * 256 + 160 = 4000.
  const std::string reply = "227 Entering passive mode (10,20,0,201,15,160).\r\n";  // Port 4000.
  accepted.back().Send(reply);
  std::string seen;
  EXPECT_TRUE(poll_until([&] {
    char part[64];
    // This socket blocks, so the flag is needed to get back to polling the bridge. A result of -1
    // adds nothing, and a reply that comes in pieces is gathered across calls.
    const ssize_t size = recv(ftp, part, sizeof part, MSG_DONTWAIT);
    seen.append(part, static_cast<size_t>(std::max<ssize_t>(size, 0)));
    return seen.size() >= reply.size();
  }));
  EXPECT_EQ(seen, reply);
  // The same port that was refused above. The whole reply has been seen by now, so the bridge has
  // had the chance to read the port from it.
  ASSERT_EQ(connect(4000), 0);
  EXPECT_TRUE(poll_until([&] { return accepted.size() == 3; }));
}

TEST_F(Ethernet, TheBridgeRefusesAnAddressOffTheLoopbackInterface) {
  EXPECT_THROW(sim::SlirpBridge(segment, Ipv4("10.20.0.254").value), sim::Error);
}

constexpr size_t kEthernetHeaderSize = 14;

// An Ethernet frame with a UDP or TCP packet from 10.20.0.201:5000 to 10.20.0.254:162.
std::string TransportFrame(uint8_t protocol, std::string_view data) {
  constexpr Ipv4 kFrom = "10.20.0.201";
  std::string transport;
  if (protocol == kUdpProtocol) {
    // The checksum field at offset 6 is zero while the sum is taken and is filled in afterwards.
    // The length counts the 8 header bytes too.
    transport = Be16(5000) + Be16(162) + Be16(8 + data.size()) + Be16(0) + std::string(data);
    transport.replace(6, 2,
                      Be16(TransportChecksum(kFrom, kWorkstationAddress, protocol, transport)));
  } else {
    transport = TcpSegment{.source_port = 5000,
                           .destination_port = 162,
                           .flags = TcpSegment::kSyn,
                           .data = std::string(data)}
                    .Encode(kFrom, kWorkstationAddress)
                    .payload;
  }
  return EthernetFrame(std::string(6, '\1'), std::string(6, '\2'), kIpv4EtherType,
                       IpPacket{kFrom, kWorkstationAddress, protocol, transport}.Encode());
}

TEST(TransportView, EditsKeepBothChecksumsSound) {
  // For the last, the data is chosen so that the edited UDP sum comes to 0, which must be sent
  // as 0xffff: a datagram with a checksum of 0 has none.
  const std::string zero_sum = [] {
    // The data starts as zero, and the checksum of the edited datagram then becomes the data. If
    // the sum without it is 0x1234, the checksum is 0xedcb; adding that gives 0xffff, whose
    // complement is 0.
    const std::string frame = TransportFrame(kUdpProtocol, Be16(0));
    std::string transport = IpPacket::Decode(frame.substr(kEthernetHeaderSize))->payload;
    transport.replace(2, 2, Be16(10162));
    transport.replace(6, 2, Be16(0));
    return Be16(TransportChecksum("10.20.0.201", "127.0.0.3", kUdpProtocol, transport));
  }();
  // "odd" has three bytes, which covers a segment whose last byte is summed with padding.
  for (const auto& [protocol, data] : std::initializer_list<std::pair<uint8_t, std::string>>{
           {kUdpProtocol, "a trap"}, {kTcpProtocol, "odd"}, {kUdpProtocol, zero_sum}}) {
    std::string frame = TransportFrame(protocol, data);
    std::vector<uint8_t> bytes(frame.begin(), frame.end());
    auto view = sim::TransportView::Of(bytes);
    ASSERT_TRUE(view);
    // The address counts in the IP header's checksum and, through the pseudo header, in the
    // transport's, so both have to change. The view edits `bytes` in place.
    view->SetAddress(sim::TransportView::End::kDestination, Ipv4("127.0.0.3").value);
    view->SetPort(sim::TransportView::End::kDestination, 10162);

    const auto packet =
        IpPacket::Decode(std::string(bytes.begin(), bytes.end()).substr(kEthernetHeaderSize));
    ASSERT_TRUE(packet) << "the IP header's checksum";
    EXPECT_EQ(packet->destination, Ipv4("127.0.0.3"));
    EXPECT_EQ(Be16At(packet->payload, 2), 10162);
    // Summing a packet together with its own correct checksum gives 0.
    EXPECT_EQ(TransportChecksum(packet->source, packet->destination, protocol, packet->payload), 0)
        << int{protocol};
    // Only UDP reads a zero field as no checksum; in TCP, zero is a value like any other.
    if (protocol == kUdpProtocol) {
      EXPECT_NE(Be16At(packet->payload, 6), 0);
    }
  }
}

}  // namespace
}  // namespace zor::test
