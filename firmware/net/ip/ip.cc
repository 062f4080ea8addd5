#include "net/ip/ip.h"

#include <optional>

#include "base/assert.h"
#include "kernel/rationed_print.h"
#include "net/ether/framing.h"
#include "net/hooks.h"
#include "net/ifmgr.h"
#include "net/ip/icmp.h"
#include "net/ip/igmp.h"
#include "net/ip/reassembly.h"
#include "net/ip/route_manager.h"
#include "net/tcp/tcp.h"
#include "net/udp.h"

namespace zor {
namespace {

uint16_t next_id;

// The header of a datagram that is fit to process.
std::optional<IpHeader> CheckHeader(const mbuf* packet) {
  if (packet->len < kIpHeaderSize) {
    rationed_printf("ip_input: too short to be an ip packet\n");
    return std::nullopt;
  }
  const IpHeader header = ReadIpHeader(packet->bytes());
  if (header.version != 4 || header.header_length < kIpHeaderSize) return std::nullopt;
  if (packet->len < header.header_length) {
    rationed_printf("ip_input: too short, headers incomplete\n");
    return std::nullopt;
  }
  if (const uint16_t sum = in_cksum(packet->bytes().first(header.header_length));
      sum != kChecksumGood) {
    rationed_printf("ip_input: checksum failed: %04x\n", sum ^ kChecksumGood);
    return std::nullopt;
  }
  if (header.PayloadLength() < 0 || packet->len < header.total_length) return std::nullopt;
  // The answer to a forged loopback source would re-enter the protocol that is sending it.
  if (header.source.IsLoopback() && !(packet->flags & kMbufLoopedBack)) return std::nullopt;
  return header;
}

bool IsForThisHost(const mbuf* packet, in_addr destination) {
  Ifmgr& interfaces = Ifmgr::Instance();
  return interfaces.Lookup_addr(destination) != nullptr || destination == kLoopbackAddress ||
         destination == kBroadcastAddress || destination.IsAny() ||
         interfaces.Is_class_broadcast(destination) || interfaces.Is_net_broadcast(destination) ||
         (destination.IsMulticast() && igmp_is_member(packet->mh_if->if_softc, destination)) ||
         interfaces.Has_unconfigured_if();
}

void Dispatch(mbuf* packet, const IpHeader& header) {
  switch (header.protocol) {
    case IpProtocol::kIcmp:
      return icmp_input(packet, header);
    case IpProtocol::kIgmp:
      return igmp_input(packet, header);
    case IpProtocol::kUdp:
      return udp_input(packet, header);
    case IpProtocol::kTcp:
      if (packet->next == nullptr) return tcp_input(packet, header);
      break;
  }
  m_free_chain(packet);
}

// How a datagram leaves.
struct Path {
  enum Kind { kNowhere, kNoRoute, kWire, kInputQueue, kStraightBack };

  Kind kind;
  ifnet* interface = nullptr;
  in_addr next_hop{};
};

ifnet* FirstInterface(bool (*matches)(const ether_softc*, in_addr), in_addr address) {
  for (ifnet& i : Ifmgr::Instance().interfaces()) {
    if (i.if_softc != nullptr && matches(i.if_softc, address)) return &i;
  }
  return nullptr;
}

Path ChooseLoopbackPath(const IpHeader& header) {
  ifnet* any = FirstInterface([](const ether_softc*, in_addr) { return true; }, {});
  if (any == nullptr) return {Path::kNoRoute};
  // Between two loopback addresses the answer would come straight back too, into a connection that
  // is still in the middle of sending.
  const bool would_reenter = header.protocol == IpProtocol::kTcp && header.source.IsLoopback();
  return {would_reenter ? Path::kInputQueue : Path::kStraightBack, any};
}

Path ChooseRoutedPath(in_addr destination, route* cache) {
  route once;
  route* ro = cache != nullptr ? cache : &once;
  ro->destination = destination;
  if (Routemgr::Instance().Lookup(ro) != RouteResult::kOk) return {Path::kNoRoute};
  ZOR_ASSERT(ro->ro_rt->rt_ifp);
  const in_addr gateway = ro->ro_rt->gateway;
  return {Path::kWire, ro->ro_rt->rt_ifp, gateway.IsAny() ? destination : gateway};
}

Path ChoosePath(const IpHeader& header, ifnet* preferred, route* cache) {
  Ifmgr& interfaces = Ifmgr::Instance();
  const in_addr destination = header.destination;
  if (destination.IsAny()) return {Path::kNowhere};
  if (destination.IsMulticast()) {
    ifnet* member = preferred != nullptr ? preferred : FirstInterface(igmp_is_member, destination);
    return {member != nullptr ? Path::kWire : Path::kNowhere, member, destination};
  }
  if (destination.IsLoopback()) return ChooseLoopbackPath(header);
  if (ifnet* own = interfaces.Lookup_addr(destination);
      own != nullptr && !interfaces.Is_broadcast(destination)) {
    return {Path::kInputQueue, preferred != nullptr ? preferred : own};
  }
  if (ifnet* direct = interfaces.Lookup_net(destination)) return {Path::kWire, direct, destination};
  return ChooseRoutedPath(destination, cache);
}

}  // namespace

void ip_input(mbuf* packet) {
  std::optional<IpHeader> header = CheckHeader(packet);
  if (!header) return m_free_chain(packet);
  packet->len = packet->packet_length = header->total_length;  // without the frame's padding
  dhcp_input_hook(packet, *header);
  if (!IsForThisHost(packet, header->destination)) return m_free_chain(packet);
  if (header->IsFragment()) packet = ip_reassemble(packet, &*header);
  if (packet != nullptr) Dispatch(packet, *header);
}

NetError ip_output(mbuf* payload, IpHeader header, route* cache) {
  header.id = ip_next_id();
  const Path path = ChoosePath(header, payload->mh_if, cache);
  if (path.interface == nullptr) {
    m_free_chain(payload);
    return path.kind == Path::kNoRoute ? NetError::kNetworkUnreachable : NetError::kNone;
  }

  mbuf* m = payload;
  m->mh_if = path.interface;
  ZOR_ASSERT(m->mh_if->if_softc);
  if (header.source.IsAny()) {
    header.source = path.kind == Path::kWire ? m->mh_if->if_softc->address : header.destination;
  }
  header.header_length = kIpHeaderSize;
  header.total_length = kIpHeaderSize + m->len;
  header.more_fragments = false;
  header.fragment_offset = 0;
  WriteIpHeader(header, m_prepend(m, kIpHeaderSize));

  if (path.kind == Path::kWire) return ether_output(m, {path.next_hop});
  if (path.kind == Path::kInputQueue) {
    ether_loopback(m);
  } else {
    m->flags |= kMbufPacketHeader | kMbufLoopedBack;
    ip_input(m);
  }
  return NetError::kNone;
}

void ip_strip_options(mbuf* packet, IpHeader* header) {
  const int option_bytes = header->header_length - kIpHeaderSize;
  if (option_bytes == 0) return;
  m_trim(packet, option_bytes);
  packet->packet_length -= option_bytes;
  header->total_length -= option_bytes;
  header->header_length = kIpHeaderSize;
  WriteIpHeader(*header, packet->bytes());
}

void ip_init_interface(ifnet* ifp) {
  ZOR_ASSERT_AS(ifp != nullptr, "ifp!=0");
  ifp->address_record.owner = ifp;
}

uint16_t ip_next_id() { return next_id++; }

}  // namespace zor
