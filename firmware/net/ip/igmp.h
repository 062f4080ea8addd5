// IGMP version 2 (RFC 2236): keeps the multicast memberships of the UDP endpoints announced.
// All but the timer need the stack lock.
#pragma once

#include <cstdint>

#include "net/address.h"
#include "net/ip/header.h"
#include "net/mbuf.h"

namespace zor {

// Lives in its UDP endpoint, and is linked into its interface's list while active.
struct IgmpMembership {
  IgmpMembership* next;
  bool active;
  in_addr group;
  ether_softc* softc;
  bool idle;  // no report is being delayed
  bool last_reporter;
  bool report_pending;
  uint32_t report_time;  // as `tb_msec`
};

enum class IgmpType : uint8_t {
  kQuery = 0x11,
  kVersion1Report = 0x12,
  kReport = 0x16,
  kLeave = 0x17,
};

// `membership` has its group and interface set. Reports at once, and again within 10 s.
void igmp_join(IgmpMembership* membership);
void igmp_leave(IgmpMembership* membership);

bool igmp_is_member(const ether_softc* sc, in_addr group);

// Sends one message to the group, or to all routers. Does nothing without a buffer.
void igmp_send(ether_softc* sc, IgmpType type, uint8_t max_response_time, in_addr group,
               bool to_all_routers);

// Takes a datagram with its data at the IP header.
void igmp_input(mbuf* packet, const IpHeader& header);

// Every 100 ms: sends the reports that are due.
void igmp_timer();

// Brings an interface's delayed reports forward when its link comes up.
void igmp_rejoin(ether_softc* sc);

}  // namespace zor
