/*
 * Plays a host on a simulated Ethernet segment, with its own ARP, IPv4, ICMP, UDP and TCP
 * handling. Frames enter through Receive, which sorts them by type and protocol down to a UdpPort
 * queue, a TcpConnection or a listener. Outgoing packets pass through SendIp, which fragments
 * them, and Route, which finds the MAC address or parks the packet until ARP has an answer. Calls
 * that wait do so in WaitUntil, which runs the scheduler, so virtual time and the rest of the
 * simulation move on meanwhile.
 */
#include "tests/support/net_peer.h"

#include <algorithm>
#include <utility>

#include "sim/core/scheduler.h"
#include "tests/support/tcp_connection.h"

namespace zor::test {
namespace {

constexpr auto kWaitStep = 250us;

constexpr size_t kMacSize = 6;
constexpr size_t kEthernetHeader = 14;
// An Ethernet payload of 1500 bytes less the 20 of the IP header. It is a multiple of 8, as
// fragment offsets require.
constexpr size_t kMaxIpPayload = 1480;
constexpr uint16_t kMoreFragments = 0x2000;

constexpr size_t kArpSize = 28;
constexpr uint16_t kArpRequest = 1;
constexpr uint16_t kArpReply = 2;
constexpr int kArpTries = 10;
constexpr auto kArpRetry = 100ms;

constexpr char kEchoReply = 0;
constexpr char kEchoRequest = 8;

constexpr uint16_t kFirstFreePort = 32768;

// The checksum is computed while its own field, bytes 2 and 3, is still zero, and then put there.
std::string IcmpMessage(char type, std::string_view rest) {
  std::string message = std::string{type, 0, 0, 0}.append(rest);
  return message.replace(2, 2, Be16(InternetChecksum(message)));
}

template <typename T>
T PopFront(std::deque<T>& queue) {
  T front = std::move(queue.front());
  queue.pop_front();
  return front;
}

}  // namespace

void UdpPort::SendTo(Ipv4 address, uint16_t port, std::string_view data) {
  peer_.SendIp(UdpDatagram{peer_.address(), port_, address, port, std::string(data)}.Encode());
}

std::optional<UdpDatagram> UdpPort::Receive(Timeout timeout) {
  if (!peer_.WaitUntil([this] { return !queue_.empty(); }, timeout)) return std::nullopt;
  return PopFront(queue_);
}

std::vector<UdpDatagram> UdpPort::TakeAll() {
  std::vector<UdpDatagram> all(queue_.begin(), queue_.end());
  queue_.clear();
  return all;
}

// From now on datagrams go to the handler and no longer to the queue; those already queued stay
// there for Receive or TakeAll.
void UdpPort::OnDatagram(std::function<void(const UdpDatagram&)> handler) {
  handler_ = std::move(handler);
}

TcpClient TcpListener::Accept(Timeout timeout) {
  if (!peer_.WaitUntil([this] { return !queue_.empty(); }, timeout)) return {};
  return PopFront(queue_);
}

NetPeer::NetPeer(sim::EthernetSegment& segment, Ipv4 address)
    : scheduler_(segment.scheduler()),
      address_(address),
      mac_(Be16(0x0200) + Be32(address.value)),
      port_(segment, address.ToString(),
            [this](std::span<const uint8_t> frame) {
              Receive({reinterpret_cast<const char*>(frame.data()), frame.size()});
            }),
      // A later peer with the same address is unlikely to meet this one's connections.
      next_port_(static_cast<uint16_t>(scheduler_.now() / 100us)) {}

// Clients can hold a connection longer than the peer lives, and the connection was made with a
// reference to the peer, so each is orphaned first.
NetPeer::~NetPeer() {
  for (auto& [key, connection] : connections_) connection->Orphan();
}

TcpClient NetPeer::BeginConnect(Ipv4 address, uint16_t port) {
  auto connection = NewConnection({FreePort(), address, port});
  connection->Open();
  return TcpClient(connection);
}

// Returns a client in every case; after a timeout it has been aborted, so callers must check
// connected().
TcpClient NetPeer::Connect(Ipv4 address, uint16_t port, Timeout timeout) {
  TcpClient client = BeginConnect(address, port);
  if (!WaitUntil([&] { return client.connected() || client.closed(); }, timeout)) client.Abort();
  return client;
}

// Tries for up to a second at a time, because a server that is still starting may refuse or ignore
// a connection. The deadline is checked after a try, so there is at least one, and the last may
// run past it.
TcpClient NetPeer::ConnectWhenListening(Ipv4 address, uint16_t port, Timeout timeout) {
  const auto deadline = scheduler_.now() + timeout;
  while (true) {
    TcpClient client = Connect(address, port, 1s);
    if (client.connected() || scheduler_.now() >= deadline) return client;
    // A condition that never holds makes this a plain pause of 100 ms.
    WaitUntil([] { return false; }, 100ms);
  }
}

// Asking for the same port again returns the same listener, with its queue and handler; port 0
// takes a free one.
TcpListener& NetPeer::Listen(uint16_t port) {
  if (port == 0) port = FreePort();
  auto& listener = listeners_[port];
  if (!listener) listener.reset(new TcpListener(*this, port));
  return *listener;
}

UdpPort& NetPeer::Udp(uint16_t port) {
  if (port == 0) port = FreePort();
  auto& udp = udp_ports_[port];
  if (!udp) udp.reset(new UdpPort(*this, port));
  return *udp;
}

// The first four bytes of the body fill the echo header's identifier and sequence fields, and
// `size` counts only the data behind them. They come from next_id_, so that a late reply to an
// earlier ping is not taken for this one.
bool NetPeer::Ping(Ipv4 address, size_t size, Timeout timeout) {
  std::string body = Be32(next_id_);
  for (size_t i = 0; i < size; ++i) body += static_cast<char>(i);
  SendIp({address_, address, kIcmpProtocol, IcmpMessage(kEchoRequest, body)});
  const std::string expected = IcmpMessage(kEchoReply, body);
  return WaitUntil([&] { return last_echo_reply_ == expected; }, timeout);
}

void NetPeer::SendIp(IpPacket packet) {
  // The id is set before the packet is split, because the receiver joins fragments by it.
  if (packet.id == 0) packet.id = next_id_++;
  if (packet.payload.size() <= kMaxIpPayload) return Route(packet);
  const std::string whole = std::move(packet.payload);
  for (size_t at = 0; at < whole.size(); at += kMaxIpPayload) {
    const bool more = at + kMaxIpPayload < whole.size();
    packet.payload = whole.substr(at, kMaxIpPayload);
    // Offsets count in units of 8 bytes: a payload of 3000 goes out as 1480 at 0, 1480 at 185 and
    // 40 at 370, with the flag on the first two.
    packet.fragment = static_cast<uint16_t>(at / 8 | (more ? kMoreFragments : 0));
    Route(packet);
  }
}

void NetPeer::SendFrame(std::string_view frame) {
  port_.Send({reinterpret_cast<const uint8_t*>(frame.data()), frame.size()});
}

void NetPeer::OnFrame(std::function<void(std::string_view)> handler) {
  frame_handler_ = std::move(handler);
}

// Returns at once for a known neighbour, and an empty string if no answer comes in time.
std::string NetPeer::Resolve(Ipv4 address, Timeout timeout) {
  AskFor(address, kArpTries);
  return WaitUntil([&] { return neighbours_.contains(address); }, timeout) ? neighbours_[address]
                                                                           : "";
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of zero. Time moves in steps of 250 us, the last one cut short to stop exactly at the end.
bool NetPeer::WaitUntil(const std::function<bool()>& done, Timeout timeout) {
  const sim::Time end = scheduler_.now() + timeout;
  while (!done()) {
    if (scheduler_.now() >= end) return false;
    scheduler_.RunUntil(std::min(end, scheduler_.now() + kWaitStep));
  }
  return true;
}

void NetPeer::After(Timeout delay, std::function<void()> action) {
  // The scheduler may still hold the action when the peer is gone. The weak pointer then has
  // expired, and the action, which may use the peer, is not run.
  scheduler_.After(delay, [alive = std::weak_ptr(alive_), action = std::move(action)] {
    if (!alive.expired()) action();
  });
}

void NetPeer::Receive(std::string_view frame) {
  // The handler sees each frame before any filtering, including those addressed to others.
  if (frame_handler_) frame_handler_(frame);
  // The lowest bit of the first byte marks multicast and broadcast addresses.
  const bool to_group = (frame[0] & 1) != 0;
  if (!to_group && !frame.starts_with(mac_)) return;
  const uint16_t type = Be16At(frame, 2 * kMacSize);
  const std::string_view payload = frame.substr(kEthernetHeader);
  if (type == kArpEtherType) return ReceiveArp(payload);
  if (type != kIpv4EtherType) return;

  const auto packet = IpPacket::Decode(payload);
  if (!packet) return;
  const bool to_me = packet->destination == address_;
  // Only UDP is taken from group frames; TCP and ICMP must name this peer's own address.
  if (packet->protocol == kUdpProtocol && (to_me || to_group)) ReceiveUdp(*packet);
  if (packet->protocol == kTcpProtocol && to_me) ReceiveTcp(*packet);
  if (packet->protocol == kIcmpProtocol && to_me) ReceiveIcmp(*packet);
}

void NetPeer::ReceiveArp(std::string_view message) {
  if (message.size() < kArpSize || Ipv4(Be32At(message, 24)) != address_) return;
  const std::string_view sender_mac = message.substr(8, kMacSize);
  const Ipv4 sender(Be32At(message, 14));
  // Requests teach the sender's address as well as replies do, so answering a host that asked
  // needs no ARP exchange of its own.
  neighbours_[sender] = sender_mac;
  if (Be16At(message, 6) == kArpRequest) SendArp(kArpReply, sender_mac, sender);
  // The queue is emptied as it is read, so each parked packet is sent once.
  for (const std::string& packet : std::exchange(unresolved_[sender], {})) {
    SendFrame(EthernetFrame(sender_mac, mac_, kIpv4EtherType, packet));
  }
}

void NetPeer::ReceiveIcmp(const IpPacket& packet) {
  const std::string& message = packet.payload;
  if (message.size() < 8) return;
  if (message[0] == kEchoReply) last_echo_reply_ = message;
  if (message[0] == kEchoRequest) {
    // Bytes from 4 on, the identifier, sequence and data, go back unchanged; type and checksum are
    // made anew.
    SendIp({address_, packet.source, kIcmpProtocol, IcmpMessage(kEchoReply, message.substr(4))});
  }
}

void NetPeer::ReceiveUdp(const IpPacket& packet) {
  const auto datagram = UdpDatagram::Decode(packet);
  // A datagram for a port that nobody has opened is dropped without an answer.
  if (!datagram || !udp_ports_.contains(datagram->destination_port)) return;
  UdpPort& port = *udp_ports_[datagram->destination_port];
  port.handler_ ? port.handler_(*datagram) : port.queue_.push_back(*datagram);
}

void NetPeer::ReceiveTcp(const IpPacket& packet) {
  const auto segment = TcpSegment::Decode(packet);
  if (!segment) return;
  // The key is seen from this side, so the segment's destination port is the local one.
  const ConnectionKey key{segment->destination_port, packet.source, segment->source_port};
  const auto known = connections_.find(key);
  const bool opens = segment->flags == TcpSegment::kSyn && listeners_.contains(key.local_port);
  // A new SYN may reuse the ports of a finished connection. In that case the old one is not asked,
  // and the branch below replaces it.
  if (known != connections_.end() && !(opens && known->second->finished())) {
    // This copy keeps the connection alive through the calls below, even if a handler causes its
    // entry in the map to be replaced.
    const std::shared_ptr<TcpConnection> connection = known->second;
    if (connection->reset()) return RefuseTcp(packet.source, *segment);
    if (connection->Receive(*segment) == TcpConnection::Event::kAccepted) {
      OfferToListener(connection);
    }
  } else if (opens) {
    if (known != connections_.end()) known->second->Orphan();
    NewConnection(key)->Answer(*segment);
  } else {
    RefuseTcp(packet.source, *segment);
  }
}

void NetPeer::RefuseTcp(Ipv4 sender, const TcpSegment& segment) {
  // A reset is never answered with a reset, or two hosts could go on forever.
  if (segment.flags & TcpSegment::kRst) return;
  const bool acknowledges = segment.flags & TcpSegment::kAck;
  // The reset must fit what the sender expects. A SYN with sequence 1000 and no ACK gets
  // acknowledgement 1001; a segment that acknowledges 5000 gets a reset with sequence 5000.
  const TcpSegment reset{
      .source_port = segment.destination_port,
      .destination_port = segment.source_port,
      .sequence = acknowledges ? segment.acknowledgement : 0,
      .acknowledgement = acknowledges ? 0 : segment.sequence + 1,
      .flags = static_cast<uint8_t>(TcpSegment::kRst | (acknowledges ? 0 : TcpSegment::kAck))};
  SendIp(reset.Encode(address_, sender));
}

void NetPeer::OfferToListener(const std::shared_ptr<TcpConnection>& connection) {
  TcpClient client(connection);
  // The listener may have gone between the SYN and the end of the handshake; the connection is
  // then aborted.
  if (!listeners_.contains(client.local_port())) return client.Abort();
  TcpListener& listener = *listeners_[client.local_port()];
  if (!listener.handler_) return listener.queue_.push_back(std::move(client));
  const auto handler = listener.handler_;  // It may stop the listener.
  handler(std::move(client));
}

std::shared_ptr<TcpConnection> NetPeer::NewConnection(const ConnectionKey& key) {
  // The number grows with virtual time, 250,000 per second, so a later connection on the same
  // ports starts elsewhere in the sequence space.
  const auto initial_sequence = static_cast<uint32_t>(scheduler_.now() / 4us);
  return connections_[key] = std::make_shared<TcpConnection>(*this, key.local_port, key.remote,
                                                             key.remote_port, initial_sequence);
}

void NetPeer::SendArp(uint16_t operation, std::string_view to_mac, Ipv4 to_address) {
  // A request leaves the target MAC at zero, since that is what it asks for, although its frame
  // goes to the broadcast address.
  const std::string target_mac =
      operation == kArpReply ? std::string(to_mac) : std::string(kMacSize, '\0');
  SendFrame(EthernetFrame(to_mac, mac_, kArpEtherType,
                          Be16(1) + Be16(kIpv4EtherType) + Be16(0x0604) + Be16(operation) + mac_ +
                              Be32(address_.value) + target_mac + Be32(to_address.value)));
}

void NetPeer::AskFor(Ipv4 address, int tries) {
  if (neighbours_.contains(address)) return;
  // After ten requests 100 ms apart the parked packets are dropped. The empty queue also lets the
  // next packet to this address start asking again.
  if (tries == 0) return unresolved_[address].clear();
  SendArp(kArpRequest, kBroadcastMac, address);
  After(kArpRetry, [this, address, tries] { AskFor(address, tries - 1); });
}

void NetPeer::Route(const IpPacket& packet) {
  const Ipv4 to = packet.destination;
  std::string to_mac;
  if (to.value >> 28 == 0xe) {
    to_mac = Be16(0x0100) + Be32(0x5e000000 | (to.value & 0x7fffff));
  } else if (IsBroadcast(to)) {
    to_mac = kBroadcastMac;
  } else if (neighbours_.contains(to)) {
    to_mac = neighbours_[to];
  } else {
    unresolved_[to].push_back(packet.Encode());
    // Only the first parked packet starts the requests; later ones wait for the same answer, so a
    // single chain of retries runs.
    if (unresolved_[to].size() == 1) AskFor(to, kArpTries);
    return;
  }
  SendFrame(EthernetFrame(to_mac, mac_, kIpv4EtherType, packet.Encode()));
}

bool NetPeer::IsBroadcast(Ipv4 address) const {
  return address == "255.255.255.255" || address.value == (address_.value | 0xff);
}

// The OR keeps the result within 32768 to 65535 whatever the counter holds, so 5 gives 32773; the
// ports repeat after 32768 calls.
uint16_t NetPeer::FreePort() { return kFirstFreePort | next_port_++; }

}  // namespace zor::test
