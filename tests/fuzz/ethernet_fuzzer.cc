// Frames against the driver and the stack, started afresh for each input. Lengths, checksums and
// acknowledgement numbers are put right, so that mutations get past them.

#include <map>
#include <utility>

#include "kernel/timer.h"
#include "net/ifmgr.h"
#include "net/socket.h"
#include "net/udp.h"
#include "net/units.h"
#include "services/dhcp/dhcp_client.h"
#include "tests/fuzz/watched_rig.h"
#include "tests/support/bare_stack.h"

namespace zor::test {
namespace {

using namespace std::string_literals;

// The first byte of a message.
enum Step : uint8_t { kFrame, kArp, kRawIp, kIp, kTcp, kWait, kApplication, kSteps };
// The second byte of kApplication: what the firmware's side does.
enum Action : uint8_t { kConnect, kSend, kShutdown, kClose, kKeepAlive, kLinger, kDhcp, kActions };

constexpr uint16_t kEchoPort = 7;
constexpr uint16_t kDeafPort = 9;  // Listens, and never accepts or reads.
constexpr uint16_t kHostPort = 5000;
constexpr uint8_t kIgmpProtocol = 2;
constexpr Ipv4 kGroup = "239.1.2.3";
constexpr std::string_view kHostMac{"\x02\x00\x00\x00\x00\x99", 6};
// As long as a MAC address, so putting one in its place moves nothing behind it.
constexpr std::string_view kOwnMacMark = "ownmac";  // In a payload, stands for the controller's.
constexpr Ipv4 kAddresses[] = {kWorkstationAddress, kTopAddress,  "10.20.0.255", "255.255.255.255",
                               "224.0.0.1",         kGroup,       "0.0.0.0",     "127.0.0.1",
                               "10.20.1.201",       "10.20.0.77", "192.0.2.1"};

// Takes a function because the sum has to be formed after the field is zeroed; the callers'
// lambdas read the same bytes by reference. Bytes too short to hold the field stay as they are.
void PutChecksum(std::string& bytes, size_t at, const std::function<uint16_t()>& checksum) {
  if (bytes.size() < at + 2) return;
  bytes.replace(at, 2, Be16(0));
  bytes.replace(at, 2, Be16(checksum()));
}

void SealPayload(IpPacket& packet) {
  std::string& bytes = packet.payload;
  const auto transport = [&] {
    return TransportChecksum(packet.source, packet.destination, packet.protocol, bytes);
  };
  if (packet.protocol == kTcpProtocol) PutChecksum(bytes, 16, transport);
  if (packet.protocol == kUdpProtocol) PutChecksum(bytes, 6, transport);
  // ICMP and IGMP, protocols 1 and 2, sum up their own bytes alone, without the addresses that
  // enter the sum for TCP and UDP.
  if (packet.protocol <= kIgmpProtocol) {
    PutChecksum(bytes, 2, [&] { return InternetChecksum(bytes); });
  }
}

std::string Arp(uint16_t operation, Ipv4 sender) {
  return Be16(1) + Be16(kIpv4EtherType) + "\x06\x04" + Be16(operation) + std::string(kHostMac) +
         Be32(sender.value) + std::string(6, '\0') + Be32(kTopAddress.value);
}

// Restarts the stack, performs the messages of an input as steps against it and ends with a ping.
// Receive notes in run_ what the stack sends, and SendTcp builds on these notes, so that mutated
// segments land close to live connections.
class EthernetFuzzer : public Fuzzer {
 public:
  void Run(Input input) override {
    rig_.Restart();
    // The notes in run_ belong to the stack before the restart: its descriptors, ports and
    // sequence numbers mean nothing to the new one. StartServers then fills in own_mac.
    run_ = {};
    rig_.Run([&] {
      StartServers();
      for (Input& message : input.Messages()) {
        Perform(message);
        kthread_sleep_ms(0);
      }
      if (!run_.dhcp) RequirePing();  // A lease may change the address.
    });
  }

 private:
  // The host's end of a connection, which the input gives its numbers relative to.
  struct Connection {
    // Both numbers come from the last segment the stack sent: its acknowledgement is the next
    // sequence number here, and the end of its data the next acknowledgement. Until then they are
    // 0.
    uint32_t next_sequence = 0;
    uint32_t next_acknowledgement = 0;
  };

  void StartServers() {
    StartBareStack();
    run_.own_mac = AsText(get_mac_address(0));
    ListenOn(kDeafPort);
    KernelRig::Spawn(20, [listener = ListenOn(kEchoPort)] {
      for (sockaddr from;;) {
        if (const int fd = accept(listener, &from); fd >= 0) EchoStream(fd);
        kthread_sleep_ms(1);
      }
    });
    KernelRig::Spawn(20, [] {
      udp_socket_t echo{};
      udp_socket_t deaf{};
      udp_socket(&deaf);
      udp_bind(&deaf, {kAnyAddress, kDeafPort});
      udp_socket(&echo);
      udp_bind(&echo, {kAnyAddress, kEchoPort});
      udp_setsockopt(&echo, UdpOption::kAddMembership,
                     MulticastRequest{{kGroup.value}, {kTopAddress.value}});
      uint8_t buffer[8000];
      for (sockaddr from;;) {
        const int size = udp_recv(&echo, buffer, &from);
        if (size >= 0) udp_sendto(&echo, std::span(buffer, size), from);
      }
    });
  }

  void Perform(Input& in) {
    switch (Step{static_cast<uint8_t>(in.Byte() % kSteps)}) {
      case kFrame:
        return void(port_.Send(AsBytes(run_.own_mac + std::string(kHostMac) + in.Rest())));
      case kArp:
        return Send(kArpEtherType, in.Rest());
      case kRawIp:
        return SendRawIp(in.Rest());
      case kIp:
        return SendIp(in);
      case kTcp:
        return SendTcp(in);
      case kWait:
        return Wait(in.Byte());
      default:
        return Act(in);
    }
  }

  void Send(uint16_t type, const std::string& payload) {
    port_.Send(AsBytes(EthernetFrame(run_.own_mac, kHostMac, type, payload.substr(0, 1500))));
  }

  void SendRawIp(std::string packet) {
    // The low four bits of the first byte give the header length in words of four bytes: 0x45
    // means 5 words, so 20 bytes are summed. PutChecksum calls this for packets of at least 12
    // bytes, so packet[0] exists.
    PutChecksum(packet, 10, [&] { return InternetChecksum(packet.substr(0, packet[0] % 16 * 4)); });
    Send(kIpv4EtherType, packet);
  }

  void SendIp(Input& in) {
    IpPacket packet{in.OneOf(kAddresses), in.OneOf(kAddresses), in.Byte()};
    packet.id = in.Byte();
    packet.fragment = in.Be16();
    packet.payload = in.Rest();
    // Done before sealing, so that the checksum covers the real address.
    if (const size_t at = packet.payload.find(kOwnMacMark); at != std::string::npos) {
      packet.payload.replace(at, kOwnMacMark.size(), run_.own_mac);
    }
    // A fragment holds a part of the datagram, so a checksum over it alone would be wrong for the
    // whole. The seeds with fragments rely on a UDP checksum of 0, which means none.
    if (packet.fragment == 0) SealPayload(packet);
    Send(kIpv4EtherType, packet.Encode());
  }

  void SendTcp(Input& in) {
    const uint16_t ports[] = {kEchoPort, kDeafPort, run_.client_port, 1};
    TcpSegment segment{.source_port = static_cast<uint16_t>(kHostPort + in.Byte() % 8),
                       .destination_port = in.OneOf(ports),
                       .flags = in.Byte()};
    Connection& connection = run_.connections[{segment.source_port, segment.destination_port}];
    // An offset from what the stack expects: 0 fits exactly, 100 leaves a gap of 100 bytes, and
    // 0xffff, read as -1, overlaps by one.
    segment.sequence = connection.next_sequence + static_cast<int16_t>(in.Be16());
    segment.acknowledgement = connection.next_acknowledgement + static_cast<int16_t>(in.Be16());
    segment.window = in.Be16();
    const uint16_t urgent = in.Byte();
    segment.options = in.Take(in.Byte() % 11 * 4);
    segment.options.resize(segment.options.size() / 4 * 4);
    segment.data.resize(in.Byte() * 5);
    IpPacket packet = segment.Encode(kWorkstationAddress, kTopAddress);
    packet.payload.replace(18, 2, Be16(urgent));
    SealPayload(packet);
    Send(kIpv4EtherType, packet.Encode());
  }

  // One wait may be long enough for TCP's slow timers.
  void Wait(uint8_t units) {
    // The long wait is granted once. A second 255 counts as 4080 ms like any other wait, and these
    // together get no more than the 8 s of patience.
    if (units == UINT8_MAX && !std::exchange(run_.waited_long, true)) return kthread_sleep_for(80s);
    const std::chrono::milliseconds time = std::min(units * 16ms, run_.patience);
    run_.patience -= time;
    kthread_sleep_for(time);
  }

  // What may block gets a thread of its own.
  void Act(Input& in) {
    if (run_.actions_left-- <= 0) return;
    // Copied now, as run_.client may have changed by the time a new thread runs. It is -1 before
    // the first kConnect and after kClose, so calls without a socket are tried as well.
    const int fd = run_.client;
    const auto action = Action{static_cast<uint8_t>(in.Byte() % kActions)};
    const uint8_t argument = in.Byte();
    switch (action) {
      case kConnect:
        run_.client = socket();
        return KernelRig::Spawn(20, [client = run_.client] {
          connect(client, {{kWorkstationAddress.value}, kHostPort});
        });
      case kSend:
        return KernelRig::Spawn(20, [=] { send(fd, AsBytes(std::string(argument * 100, 'x'))); });
      case kShutdown:
        return void(shutdown(fd, static_cast<Shutdown>(argument % 3 + 1)));
      case kClose:
        run_.client = -1;
        return KernelRig::Spawn(20, [=] { socket_close(fd); });
      case kKeepAlive:
        return void(setsockopt(fd, SocketOption::kKeepAlive, 1));
      case kLinger:
        return void(setsockopt(fd, SocketOption::kLinger, Linger{true, argument % 2}));
      default:
        run_.dhcp = true;
        dhcp_attach();
        return dhcp_enable(Ifmgr::Instance().Get_ethif_softc(0), true, 0);
    }
  }

  void Receive(std::string_view frame) {
    if (Be16At(frame, 12) == kArpEtherType) {
      const Ipv4 wanted(Be32At(frame, 38));
      // Requests for other addresses stay unanswered, so those hosts are unknown to the stack
      // unless the input sends ARP for them.
      if (Be16At(frame, 20) == 1 && wanted == kWorkstationAddress) {
        Send(kArpEtherType, Arp(2, wanted));
      }
      return;
    }
    const auto packet = IpPacket::Decode(frame.substr(14));
    Require(packet.has_value(), "the stack sent a damaged IP packet");
    if (packet->protocol == kIcmpProtocol && packet->payload.ends_with("alive")) run_.pong = true;
    if (packet->protocol != kTcpProtocol) return;

    const auto segment = TcpSegment::Decode(*packet);
    Require(segment.has_value(), "the stack sent a damaged TCP segment");
    // A SYN without ACK comes from the stack's own connect; its answer to a SYN from the host
    // carries both flags.
    if (segment->flags == TcpSegment::kSyn) run_.client_port = segment->source_port;
    // SYN and FIN each take one sequence number: after a SYN with sequence 1000 the host has to
    // acknowledge 1001.
    const bool counted = (segment->flags & (TcpSegment::kSyn | TcpSegment::kFin)) != 0;
    run_.connections[{segment->destination_port, segment->source_port}] = {
        segment->acknowledgement,
        static_cast<uint32_t>(segment->sequence + segment->data.size() + counted)};
  }

  void RequirePing() {
    IpPacket ping{kWorkstationAddress, kTopAddress, kIcmpProtocol,
                  Be32(0x08000000) + Be32(0) + "alive"};
    SealPayload(ping);
    // Cleared first, since an earlier echo of the input's own data may have ended in the same
    // word.
    run_.pong = false;
    // The pauses grow from 0 to 99 ms, 4950 ms in all. The ARP request is repeated too, as it
    // tells the stack the workstation's MAC, whatever the input claimed before.
    for (int i = 0; i < 100 && !run_.pong; ++i) {
      Send(kArpEtherType, Arp(1, kWorkstationAddress));
      Send(kIpv4EtherType, ping.Encode());
      kthread_sleep_ms(i);
    }
    rig_.Require(run_.pong, "the stack no longer answers a ping");
  }

  struct {
    std::string own_mac;
    std::map<std::pair<uint16_t, uint16_t>, Connection> connections;
    int client = -1;
    uint16_t client_port = 0;
    int actions_left = 12;
    std::chrono::milliseconds patience = 8s;
    bool waited_long = false;
    bool dhcp = false;
    bool pong = false;
  } run_;
  // Declared before port_, which is attached to this rig's Ethernet segment and so has to be
  // destroyed first.
  WatchedRig rig_;
  sim::EthernetPort port_{rig_.rack().device<sim::EthernetSegment>(0), "fuzzer",
                          [this](ByteSpan frame) { Receive(AsText(frame)); }};
};

// Writes the bytes in the order SendTcp reads them. The port is an index into the list there, 2
// being the port of the stack's own connect, and the size counts units of five bytes.
std::string Tcp(int port, int flags, int size = 0, int skip = 0, const std::string& options = "") {
  return Bytes({kTcp, 0, port, flags}) + Be16(skip) + Be16(0) + Be16(4000) +
         Bytes({0, static_cast<int>(options.size() / 4)}) + options + Bytes({size});
}

std::string Ip(int to, int protocol, const std::string& payload, uint16_t fragment = 0) {
  return Bytes({kIp, 0, to, protocol, 1}) + Be16(fragment) + payload;
}

std::string Udp(uint16_t from, uint16_t to, const std::string& data) {
  return Be16(from) + Be16(to) + Be16(data.size() + 8) + Be16(0) + data;
}

std::string DhcpAnswer(int type) {
  std::string message = Bytes({2, 1, 6, 0}) + std::string(12, '\0') + Be32(kTopAddress.value);
  // Zeros up to the place of the client's MAC address. SendIp replaces the mark there and then
  // forms the checksum.
  message.resize(28);
  message += kOwnMacMark;
  message.resize(236);
  message += Be32(0x63825363) + Bytes({53,  1,   type, 54, 4,  10, 20, 0, 254, 1, 4,
                                       255, 255, 255,  0,  58, 4,  0,  0, 0,   1, 255});
  return Ip(3, kUdpProtocol, Udp(67, 68, message));
}

Strings Seeds() {
  using S = TcpSegment;
  const std::string options = "\x02\x04\x05\xb4\x01\x01\x08\x0a\0\0\0\1\0\0\0\0"s;
  const std::string wait = Bytes({kWait, 40});
  // 32 bytes with the header. The seed with fragments cuts it in the middle and sends the second
  // half first, at offset 2 in units of eight bytes, then the first half with the flag 0x2000 for
  // more to come.
  const std::string echo = Udp(1, kEchoPort, std::string(24, 'u'));
  const std::string ping = Be32(0x08000000) + Be32(1) + "ping";
  const auto act = [](int action, int argument = 0) {
    return Bytes({kApplication, action, argument});
  };
  Strings seeds = {
      Script({Bytes({kArp}) + Arp(1, "10.20.0.77"), Ip(1, kIcmpProtocol, ping)}),
      Script({Bytes({kRawIp}) + IpPacket{"10.20.0.77", kTopAddress, 1, ping}.Encode(), wait}),
      Script({Bytes({kFrame}) + Be16(kArpEtherType) + Arp(2, kWorkstationAddress)}),
      Script({Ip(1, kUdpProtocol, echo), Ip(5, kUdpProtocol, echo), Ip(2, 17, Udp(1, 2, "x"))}),
      Script({Ip(1, 17, echo.substr(16), 2), Ip(1, 17, echo.substr(0, 16), 0x2000)}),
      Script({Ip(4, kIgmpProtocol, Be32(0x11010000) + Be32(0)),
              Ip(5, kIgmpProtocol, Be32(0x16000000) + Be32(kGroup.value)), wait}),
      Script({act(kConnect), Bytes({kWait, 1}), Tcp(2, S::kSyn | S::kAck, 0, 0, options),
              act(kSend, 90), Tcp(2, S::kAck, 9), wait, act(kClose), Tcp(2, S::kAck),
              Tcp(2, S::kAck), Tcp(2, S::kAck | S::kFin)}),
      Script({act(kDhcp), wait, wait, DhcpAnswer(2), wait, DhcpAnswer(5), wait, wait}),
  };
  for (const int port : {0, 1}) {
    // The third segment brings 100 bytes from 100 bytes ahead, and the fourth the 100 bytes that
    // fill the gap, so the stack meets data out of order and then the missing piece.
    seeds.push_back(Script({Tcp(port, S::kSyn, 0, 0, options), Tcp(port, S::kAck),
                            Tcp(port, S::kAck, 20, 100), Tcp(port, S::kAck | S::kPush, 20),
                            Tcp(port, S::kAck | S::kFin), Tcp(port, S::kAck), Tcp(port, S::kRst)}));
  }
  return seeds;
}

// The lifetime only bounds the record of the console.
const bool kRegistered = Register<EthernetFuzzer>({"ethernet", 2048, 5000, Seeds});

}  // namespace
}  // namespace zor::test
