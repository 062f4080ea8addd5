#include "net/udp.h"

#include <algorithm>
#include <memory>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "base/format.h"
#include "kernel/console.h"
#include "net/debug.h"
#include "net/ifmgr.h"
#include "net/ip/ip.h"
#include "net/locks.h"

namespace zor {
namespace {

constexpr int kDefaultReceiveLimit = 16384;
constexpr int kSmallestReceiveLimit = 256;
constexpr int kLargestReceiveLimit = 131072;
constexpr uint16_t kFirstEphemeralPort = 49152;
constexpr uint16_t kLastEphemeralPort = 65535;
constexpr int kHeaderRoom = kIpHeaderSize + kUdpHeaderSize;

udp_socket_t* newest_endpoint;
uint16_t next_ephemeral_port = kFirstEphemeralPort;

struct Ports {
  uint16_t source;
  uint16_t destination;
};

// A reassembled datagram may have its header spread over several buffers.
Ports ReadPorts(const mbuf* packet, const IpHeader& header) {
  std::array<uint8_t, 4> bytes{};
  m_copy_out(packet, header.header_length, bytes);
  ByteReader reader(bytes);
  return {reader.Be16(), reader.Be16()};
}

bool IsPortTaken(uint16_t port, const udp_socket_t* asker) {
  for (const udp_socket_t* other = newest_endpoint; other != nullptr; other = other->next) {
    if (other != asker && other->local.port == port) return true;
  }
  return false;
}

// These two give 0 when every port is taken.
uint16_t FindEphemeralPort(const udp_socket_t* endpoint) {
  for (int tries = 0; tries <= kLastEphemeralPort - kFirstEphemeralPort; ++tries) {
    const uint16_t port = next_ephemeral_port;
    next_ephemeral_port = port == kLastEphemeralPort ? kFirstEphemeralPort : port + 1;
    if (!IsPortTaken(port, endpoint)) return port;
  }
  return 0;
}

uint16_t FindReservedPort(const udp_socket_t* endpoint) {
  constexpr uint16_t kLowestStart = 512;
  auto port = static_cast<uint16_t>(kLowestStart + cpu_time_base() % kLowestStart);
  while (port != 0 && IsPortTaken(port, endpoint)) --port;
  return port;
}

int Bind(udp_socket_t* endpoint, const sockaddr& local,
         uint16_t (*find_port)(const udp_socket_t*)) {
  NetLockGuard lock;
  endpoint->bound = false;
  if (local.family != kAfInet) return -1;
  endpoint->local = local;
  if (local.port != 0) {
    endpoint->bound = !IsPortTaken(local.port, endpoint);
  } else {
    endpoint->local.port = find_port(endpoint);
    endpoint->bound = endpoint->local.port != 0;
    if (!endpoint->bound) net_debug_category(kNetDebugGeneral, "udp: no port available\n");
  }
  return endpoint->bound ? 0 : -1;
}

// Returns whether the endpoint was open.
bool Unlink(const udp_socket_t* endpoint) {
  for (udp_socket_t** link = &newest_endpoint; *link != nullptr; link = &(*link)->next) {
    if (*link == endpoint) {
      *link = endpoint->next;
      return true;
    }
  }
  return false;
}

void DropQueue(udp_socket_t* endpoint) {
  endpoint->queue.FreeAll();
  endpoint->queued_bytes = endpoint->queued_buffers = 0;
}

void Leave(IgmpMembership* membership) {
  igmp_leave(membership);
  membership->active = false;
}

bool AddMembership(udp_socket_t* endpoint, const MulticastRequest& request) {
  ether_softc* sc = Ifmgr::Instance().Lookup_softc_by_addr(request.interface);
  const auto slot = std::ranges::find(endpoint->memberships, false, &IgmpMembership::active);
  if (sc == nullptr || slot == endpoint->memberships.end()) return false;
  *slot = {};
  slot->active = true;
  slot->group = request.group;
  slot->softc = sc;
  igmp_join(&*slot);
  return true;
}

bool DropMembership(udp_socket_t* endpoint, in_addr group) {
  for (IgmpMembership& membership : endpoint->memberships) {
    if (membership.active && membership.group == group) {
      Leave(&membership);
      return true;
    }
  }
  return false;
}

// For an option that the called form of `udp_setsockopt` does not serve.
int RefuseOption(UdpOption option, NetError* error) {
  const bool known =
      option == UdpOption::kReceiveLimit ||
      (option >= UdpOption::kMulticastTimeToLive && option <= UdpOption::kTimeToLive);
  return ReportNetError(known ? NetError::kInvalidParameter : NetError::kNoProtocolOption, error);
}

bool WantsAddress(const udp_socket_t* endpoint, const mbuf* packet, in_addr destination) {
  if (endpoint->local.address.IsAny() || endpoint->local.address == destination) return true;
  if (!destination.IsMulticast()) return Ifmgr::Instance().Is_broadcast(destination);
  return std::ranges::any_of(endpoint->memberships, [&](const IgmpMembership& membership) {
    return membership.active && membership.group == destination &&
           membership.softc == packet->mh_if->if_softc;
  });
}

udp_socket_t* FindReceiver(const mbuf* packet, const IpHeader& header) {
  const uint16_t port = ReadPorts(packet, header).destination;
  for (udp_socket_t* endpoint = newest_endpoint; endpoint != nullptr; endpoint = endpoint->next) {
    if (endpoint->bound && endpoint->local.port == port &&
        WantsAddress(endpoint, packet, header.destination)) {
      return endpoint;
    }
  }
  return nullptr;
}

// An endpoint that keeps up is served even when others have used up the spare buffers.
bool HasRoom(const udp_socket_t* endpoint, const mbuf* packet) {
  if (endpoint->queued_bytes + packet->packet_length >= endpoint->receive_limit) return false;
  return (endpoint->queued_buffers == 0 && packet->next == nullptr) ||
         m_may_hold(endpoint->queued_buffers);
}

void DumpEndpoint(const udp_socket_t& endpoint) {
  std::array<char, 8> port{'*'};
  if (endpoint.local.port != 0) snprintf(port.data(), port.size(), "%u", endpoint.local.port);
  const AddressText address = inet_ntoa(endpoint.local.address);
  std::array<char, 24> local;
  snprintf(local.data(), local.size(), "%s.%s",
           endpoint.local.address.IsAny() ? "*" : address.c_str(), port.data());
  printf("%-5s %6u %6u  %-21s  %-21s\n", "udp", endpoint.queued_bytes, 0, local.data(), "");
}

}  // namespace

void udp_init() { newest_endpoint = nullptr; }

int udp_socket(udp_socket_t* endpoint) {
  NetLockGuard lock;
  udp_close(endpoint);
  std::construct_at(endpoint);
  endpoint->receive_limit = kDefaultReceiveLimit;
  endpoint->time_to_live = endpoint->multicast_time_to_live = kIpDefaultTimeToLive;
  endpoint->next = newest_endpoint;
  newest_endpoint = endpoint;
  return 0;
}

int udp_bind(udp_socket_t* endpoint, const sockaddr& local) {
  return Bind(endpoint, local, FindEphemeralPort);
}

int udp_bind_reserved(udp_socket_t* endpoint, const sockaddr& local) {
  return Bind(endpoint, local, FindReservedPort);
}

int udp_close(udp_socket_t* endpoint) {
  NetLockGuard lock;
  if (!Unlink(endpoint)) return 0;
  for (IgmpMembership& membership : endpoint->memberships) {
    if (membership.active) Leave(&membership);
  }
  DropQueue(endpoint);
  endpoint->bound = endpoint->receive_shut = endpoint->send_shut = false;
  return 0;
}

int udp_shutdown(udp_socket_t* endpoint, int how) {
  NetLockGuard lock;
  if (how & 1) {
    endpoint->receive_shut = true;
    DropQueue(endpoint);
  }
  if (how & 2) endpoint->send_shut = true;
  return 0;
}

sockaddr udp_getsockname(const udp_socket_t* endpoint) { return endpoint->local; }

mbuf* udp_mget() { return m_get_with_headroom(kHeaderRoom); }

int udp_msend(udp_socket_t* endpoint, mbuf* payload, const sockaddr& destination) {
  NetLockGuard lock;
  const int length = payload->len;
  ByteWriter writer(m_prepend(payload, kUdpHeaderSize));
  writer.Be16(endpoint->local.port);
  writer.Be16(destination.port);
  writer.Be16(payload->len);
  writer.Be16(0);  // no checksum

  IpHeader header{.type_of_service = endpoint->type_of_service,
                  .time_to_live = endpoint->time_to_live,
                  .protocol = IpProtocol::kUdp,
                  .source = endpoint->local.address,
                  .destination = destination.address};
  if (destination.address.IsMulticast() && endpoint->multicast_interface_set) {
    payload->mh_if = Ifmgr::Instance().Lookup_addr(endpoint->multicast_interface);
    header.time_to_live = endpoint->multicast_time_to_live;
  }
  return ip_output(payload, header) == NetError::kNone ? length : -1;
}

int udp_sendto(udp_socket_t* endpoint, std::span<const uint8_t> data, const sockaddr& destination,
               MbufFlags flags) {
  if (std::ssize(data) > kPacketDataSize - link_header_reserve - kHeaderRoom) return -1;
  mbuf* payload = udp_mget();
  if (payload == nullptr) return -1;
  payload->flags = flags;
  payload->len = static_cast<int>(data.size());
  CopyBytes(payload->bytes(), data);
  return udp_msend(endpoint, payload, destination);
}

mbuf* udp_mrecvfrom(udp_socket_t* endpoint, sockaddr* from) {
  NetLockGuard lock;
  mbuf* packet = endpoint->queue.Pop();
  if (packet == nullptr) return nullptr;
  endpoint->queued_bytes -= packet->packet_length;
  endpoint->queued_buffers -= m_chain_buffers(packet);

  const IpHeader header = ReadIpHeader(packet->bytes());
  if (from != nullptr) *from = {header.source, ReadPorts(packet, header).source};
  int header_bytes = header.header_length + kUdpHeaderSize;
  packet->packet_length -= header_bytes;
  for (mbuf* buffer = packet; header_bytes > 0; buffer = buffer->next) {
    const int cut = std::min(header_bytes, buffer->len);
    m_trim(buffer, cut);
    header_bytes -= cut;
  }
  return packet;
}

mbuf* udp_mrecv(udp_socket_t* endpoint, sockaddr* from) {
  sema_wait(endpoint->arrivals, "p:udpmrecv");
  return udp_mrecvfrom(endpoint, from);
}

int udp_recvfrom(udp_socket_t* endpoint, std::span<uint8_t> buffer, sockaddr* from) {
  mbuf* payload = udp_mrecvfrom(endpoint, from);
  const int count = m_copy_out(payload, 0, buffer);
  m_free_chain(payload);
  return count;
}

int udp_recv(udp_socket_t* endpoint, std::span<uint8_t> buffer, sockaddr* from) {
  sema_wait(endpoint->arrivals, "p:udprecv");
  return udp_recvfrom(endpoint, buffer, from);
}

int udp_setsockopt(udp_socket_t* endpoint, UdpOption option, int value, NetError* error) {
  NetLockGuard lock;
  switch (option) {
    case UdpOption::kMulticastTimeToLive:
      endpoint->multicast_time_to_live = static_cast<uint8_t>(value);
      return 0;
    case UdpOption::kTypeOfService:
      endpoint->type_of_service = static_cast<uint8_t>(value);
      return 0;
    case UdpOption::kTimeToLive:
      endpoint->time_to_live = static_cast<uint8_t>(value);
      return 0;
    case UdpOption::kReceiveLimit:
      endpoint->receive_limit = std::clamp(value, kSmallestReceiveLimit, kLargestReceiveLimit);
      return 0;
    default:
      return RefuseOption(option, error);
  }
}

int udp_setsockopt(udp_socket_t* endpoint, UdpOption option, in_addr value, NetError* error) {
  if (option != UdpOption::kMulticastInterface) return RefuseOption(option, error);
  NetLockGuard lock;
  endpoint->multicast_interface = value;
  endpoint->multicast_interface_set = true;
  return 0;
}

int udp_setsockopt(udp_socket_t* endpoint, UdpOption option, const MulticastRequest& value,
                   NetError* error) {
  NetLockGuard lock;
  if (option == UdpOption::kAddMembership) return AddMembership(endpoint, value) ? 0 : -1;
  if (option == UdpOption::kDropMembership) return DropMembership(endpoint, value.group) ? 0 : -1;
  return RefuseOption(option, error);
}

void udp_input(mbuf* packet, const IpHeader& header) {
  if (!(packet->flags & kMbufPacketHeader)) {
    net_debug_printf("%s: not PKTHDR\n", "udp_input");
    return m_free_chain(packet);
  }
  udp_socket_t* endpoint =
      header.PayloadLength() >= kUdpHeaderSize ? FindReceiver(packet, header) : nullptr;
  if (endpoint == nullptr || !HasRoom(endpoint, packet)) return m_free_chain(packet);
  endpoint->queued_bytes += packet->packet_length;
  endpoint->queued_buffers += m_chain_buffers(packet);
  endpoint->queue.Push(packet);
  sema_post(endpoint->arrivals);
}

void udp_dump() {
  constexpr int kMostShown = 256;
  NetLockGuard lock;
  const udp_socket_t* endpoint = newest_endpoint;
  for (int shown = 0; endpoint != nullptr && shown < kMostShown; ++shown) {
    DumpEndpoint(*endpoint);
    endpoint = endpoint->next;
  }
  if (endpoint != nullptr) printf("%-5s additional UDP sockets not shown\n", "udp");
}

}  // namespace zor
