#include "net/ip/igmp.h"

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "base/numbers.h"
#include "kernel/time.h"
#include "net/ifmgr.h"
#include "net/ip/ip.h"
#include "net/locks.h"

namespace zor {
namespace {

constexpr int kMessageSize = 8;
constexpr int kChecksumOffset = 2;
constexpr in_addr kAllRouters = MakeAddress(224, 0, 0, 2);

constexpr uint32_t kResponseTimeUnitMs = 100;
constexpr uint32_t kDefaultResponseMs = 10000;
constexpr uint32_t kRejoinMs = 200;

uint32_t RandomTimeWithin(uint32_t milliseconds) {
  return tb_msec() + static_cast<uint32_t>(cpu_time_base()) % milliseconds;
}

void DelayReport(IgmpMembership* membership, uint32_t time) {
  membership->report_time = time;
  membership->report_pending = true;
  membership->idle = false;
}

void ReportNoLaterThan(IgmpMembership* membership, uint32_t time) {
  if (WrappingDifference(time, membership->report_time) < 0) DelayReport(membership, time);
}

void EndDelay(IgmpMembership* membership) {
  membership->report_pending = false;
  membership->idle = true;
}

void Report(IgmpMembership* membership) {
  igmp_send(membership->softc, IgmpType::kReport, 0, membership->group, false);
  membership->last_reporter = true;
}

void OnQuery(ether_softc* sc, in_addr group, uint8_t max_response_time) {
  const uint32_t limit =
      max_response_time != 0 ? max_response_time * kResponseTimeUnitMs : kDefaultResponseMs;
  for (IgmpMembership* member = sc->memberships; member != nullptr; member = member->next) {
    if (!group.IsAny() && member->group != group) continue;
    (member->idle ? DelayReport : ReportNoLaterThan)(member, RandomTimeWithin(limit));
  }
}

// Another host has spoken for the group.
void OnReport(ether_softc* sc, in_addr group) {
  for (IgmpMembership* member = sc->memberships; member != nullptr; member = member->next) {
    if (member->group != group || member->idle) continue;
    EndDelay(member);
    member->last_reporter = false;
  }
}

}  // namespace

void igmp_join(IgmpMembership* membership) {
  ether_softc* sc = membership->softc;
  membership->next = sc->memberships;
  sc->memberships = membership;
  ether_reload_multicast(sc);
  Report(membership);
  DelayReport(membership, RandomTimeWithin(kDefaultResponseMs));
}

void igmp_leave(IgmpMembership* membership) {
  ether_softc* sc = membership->softc;
  EndDelay(membership);
  if (membership->last_reporter) igmp_send(sc, IgmpType::kLeave, 0, membership->group, true);
  IgmpMembership** link = &sc->memberships;
  while (*link != membership) link = &(*link)->next;
  *link = membership->next;
  ether_reload_multicast(sc);
}

bool igmp_is_member(const ether_softc* sc, in_addr group) {
  for (const IgmpMembership* member = sc->memberships; member != nullptr; member = member->next) {
    if (member->group == group) return true;
  }
  return false;
}

void igmp_send(ether_softc* sc, IgmpType type, uint8_t max_response_time, in_addr group,
               bool to_all_routers) {
  mbuf* packet = m_get_with_headroom(kIpHeaderSize);
  if (packet == nullptr) return;
  packet->mh_if = ether_ifnet(sc);
  packet->len = kMessageSize;
  ByteWriter writer(packet->bytes());
  writer.U8(ToUnderlying(type));
  writer.U8(max_response_time);
  writer.Be16(0);  // the checksum
  writer.Be32(group.s_addr);
  StoreChecksum(packet->bytes(), kChecksumOffset);
  ip_output(packet, {.dont_fragment = true,
                     .time_to_live = 1,
                     .protocol = IpProtocol::kIgmp,
                     .source = sc->address,
                     .destination = to_all_routers ? kAllRouters : group});
}

void igmp_input(mbuf* packet, const IpHeader& header) {
  ByteReader reader(packet->bytes().subspan(header.header_length));
  const auto type = static_cast<IgmpType>(reader.U8());
  const uint8_t max_response_time = reader.U8();
  reader.Skip(2);  // the checksum
  const in_addr group{reader.Be32()};
  ether_softc* sc = packet->mh_if->if_softc;
  m_free_chain(packet);

  if (!reader.ok()) return;
  if (type == IgmpType::kQuery) OnQuery(sc, group, max_response_time);
  if (type == IgmpType::kReport || type == IgmpType::kVersion1Report) OnReport(sc, group);
}

void igmp_timer() {
  NetLockGuard lock;
  for (const ifnet& i : Ifmgr::Instance().interfaces()) {
    if (i.if_softc == nullptr) continue;
    for (IgmpMembership* member = i.if_softc->memberships; member != nullptr;
         member = member->next) {
      if (!member->report_pending || WrappingDifference(tb_msec(), member->report_time) < 0) {
        continue;
      }
      Report(member);
      EndDelay(member);
    }
  }
}

void igmp_rejoin(ether_softc* sc) {
  for (IgmpMembership* member = sc->memberships; member != nullptr; member = member->next) {
    if (!member->idle) ReportNoLaterThan(member, RandomTimeWithin(kRejoinMs));
  }
}

}  // namespace zor
