#include "net/ip/reassembly.h"

#include <array>

#include "net/locks.h"
#include "net/reassembly_list.h"

namespace zor {
namespace {

constexpr int kLifetimeTicks = 20;
constexpr int kMaxDatagramSize = 65535;

struct Datagram {
  int ticks_left;  // 0 in a free record
  in_addr source;
  in_addr destination;
  uint16_t id;
  IpProtocol protocol;
  ReassemblyList fragments;  // their data, positioned by offset
};

// More than the pool has spare buffers for.
std::array<Datagram, 64> datagrams;

Datagram* FindOrOpen(const IpHeader& header) {
  Datagram* unused = nullptr;
  for (Datagram& datagram : datagrams) {
    if (datagram.ticks_left == 0) {
      unused = &datagram;
    } else if (datagram.id == header.id && datagram.source == header.source &&
               datagram.destination == header.destination && datagram.protocol == header.protocol) {
      return &datagram;
    }
  }
  if (unused != nullptr) {
    *unused = {kLifetimeTicks, header.source, header.destination, header.id, header.protocol, {}};
  }
  return unused;
}

void Discard(Datagram* datagram) {
  datagram->fragments.FreeAll();
  datagram->ticks_left = 0;
}

// The length of the data once nothing is missing, else 0.
int CompleteLength(const ReassemblyList& fragments) {
  uint32_t end = 0;
  for (const mbuf* piece = fragments.front(); piece != nullptr && piece->position == end;
       piece = piece->nextpkt) {
    end += piece->len;
    if (piece->nextpkt == nullptr && piece->is_last) return static_cast<int>(end);
  }
  return 0;
}

}  // namespace

mbuf* ip_reassemble(mbuf* fragment, IpHeader* header) {
  const bool usable = header->PayloadLength() > 0 &&
                      header->fragment_offset + header->total_length <= kMaxDatagramSize;
  Datagram* datagram = usable && m_may_hold(0) ? FindOrOpen(*header) : nullptr;
  if (datagram == nullptr) {
    m_free_chain(fragment);
    return nullptr;
  }
  m_trim(fragment, header->header_length);
  fragment->position = header->fragment_offset;
  fragment->is_last = !header->more_fragments;
  datagram->fragments.Insert(fragment);

  const int length = CompleteLength(datagram->fragments);
  if (length == 0) return nullptr;
  mbuf* whole = datagram->fragments.PopFront();
  while (mbuf* piece = datagram->fragments.PopFront()) m_append_chain(whole, piece);
  Discard(datagram);

  header->header_length = kIpHeaderSize;
  header->total_length = whole->packet_length = kIpHeaderSize + length;
  header->more_fragments = false;
  header->fragment_offset = 0;
  WriteIpHeader(*header, m_prepend(whole, kIpHeaderSize));
  return whole;
}

void ip_reass_timer() {
  NetLockGuard lock;
  for (Datagram& datagram : datagrams) {
    if (datagram.ticks_left != 0 && --datagram.ticks_left == 0) Discard(&datagram);
  }
}

void ip_reass_reset() {
  for (Datagram& datagram : datagrams) Discard(&datagram);
}

}  // namespace zor
