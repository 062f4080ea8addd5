/*
 * Keeps the endpoints in a fixed array, with a slot pool to hand out entries and a list that links
 * those in use, newest first. Binding, connecting and demultiplexing all rest on one search, which
 * scores each block by how many addresses match only through a wildcard. Binding uses it to find
 * conflicts, connecting to refuse a duplicate pair of ends, and arriving segments to find their
 * owner, with the last match remembered. That memory and the list are shared state, so detaching
 * has to clean up both.
 */
#include "net/tcp/pcb.h"

#include <array>
#include <optional>

#include "net/ifmgr.h"
#include "net/slot_pool.h"
#include "net/socket/socket_record.h"

namespace zor {
namespace {

constexpr uint16_t kFirstEphemeralPort = 1024;
constexpr uint16_t kLastEphemeralPort = 5000;

std::array<Pcb, kMaxConnections> blocks;
SlotPool<kMaxConnections> block_slots;
Pcb* newest;
Pcb* last_matched;
uint16_t port_rotor;

// How many of the two addresses match only because one side leaves them open. Empty: no match.
std::optional<int> CountWildcards(const Pcb& pcb, const sockaddr& foreign, const sockaddr& local) {
  if (pcb.local.port != local.port) return std::nullopt;
  int wildcards = 0;
  // Exactly one side is open, which counts as a wildcard; two open sides match fully.
  if (pcb.local.address.IsAny() != local.address.IsAny()) {
    ++wildcards;
  } else if (pcb.local.address != local.address) {
    return std::nullopt;
  }
  if (pcb.foreign.address.IsAny() != foreign.address.IsAny()) {
    ++wildcards;
  } else if (!foreign.address.IsAny() && pcb.foreign != foreign) {
    return std::nullopt;
  }
  return wildcards;
}

// The block that is in the way of binding `pcb` to `local`, or null.
const Pcb* FindRival(const Pcb* pcb, const sockaddr& local) {
  // With either option set, only a block with the very same local address and no peer is in the
  // way. Otherwise an open address on one side conflicts with a specific one on the other.
  const bool exact =
      pcb->socket->Has(SocketOption::kReuseAddress) || pcb->socket->Has(SocketOption::kExactBind);
  return pcb_lookup({}, local, exact ? PcbMatch::kExact : PcbMatch::kWildcard);
}

bool MayShare(const Socket* so, const Socket* rival, in_addr address) {
  if (!so->Has(SocketOption::kReuseAddress)) return false;
  return rival->Has(SocketOption::kReuseAddress) ||
         (address.IsMulticast() && rival->Has(SocketOption::kExactBind));
}

// There are far more ports than blocks, so the search ends.
uint16_t TakeEphemeralPort(const Pcb* pcb, in_addr address) {
  do {
    // Steps before it tests, so a rotor at 5000 wraps and tries 1024 next.
    port_rotor = port_rotor >= kLastEphemeralPort ? kFirstEphemeralPort : port_rotor + 1;
  } while (FindRival(pcb, {address, port_rotor}) != nullptr);
  return port_rotor;
}

// The address of the interface that reaches `foreign` directly, else that of the first interface.
in_addr ChooseLocalAddress(in_addr foreign) {
  Ifmgr& interfaces = Ifmgr::Instance();
  const ifnet* direct = interfaces.Lookup_net(foreign);
  const ether_softc* sc = interfaces.Get_ethif_softc(direct != nullptr ? direct->index : 0);
  if (sc == nullptr) sc = interfaces.Get_primary_softc();
  return sc != nullptr ? sc->address : kAnyAddress;
}

}  // namespace

void pcb_init(uint32_t random) {
  newest = last_matched = nullptr;
  port_rotor = kFirstEphemeralPort + random % (kLastEphemeralPort - kFirstEphemeralPort);
}

Pcb* pcb_first() { return newest; }

NetError pcb_attach(Socket* so) {
  const int slot = block_slots.slot_alloc();
  if (slot < 0) return NetError::kNoBuffers;
  Pcb* pcb = &blocks[slot];
  *pcb = {};
  pcb->next = newest;
  pcb->socket = so;
  so->pcb = newest = pcb;
  return NetError::kNone;
}

void pcb_detach(Pcb* pcb) {
  // Follows the links rather than the blocks, so removing the newest needs no special case. The
  // block must be on the list, or the walk runs off its end.
  Pcb** link = &newest;
  while (*link != pcb) link = &(*link)->next;
  *link = pcb->next;
  // Otherwise pcb_demultiplex could go on returning a freed block.
  if (last_matched == pcb) last_matched = nullptr;
  block_slots.slot_free(static_cast<int>(pcb - blocks.data()));

  // A null pcb is how the functions in requests.cc notice that TCP has let the socket go.
  pcb->socket->pcb = nullptr;
  so_free(pcb->socket);
}

NetError pcb_bind(Pcb* pcb, const sockaddr& local) {
  if (pcb->local.port != 0 || !pcb->local.address.IsAny()) return NetError::kInvalidParameter;
  if (local.port == 0) {
    pcb->local = {local.address, TakeEphemeralPort(pcb, local.address)};
    return NetError::kNone;
  }
  const Pcb* rival = FindRival(pcb, local);
  if (rival != nullptr && !MayShare(pcb->socket, rival->socket, local.address)) {
    return NetError::kAddressInUse;
  }
  pcb->local = {local.address, local.port};
  return NetError::kNone;
}

NetError pcb_connect(Pcb* pcb, const sockaddr& foreign) {
  if (foreign.port == 0) return NetError::kAddressNotAvailable;
  const sockaddr peer{foreign.address, foreign.port};
  // Works on a copy and stores both ends last, so a failed connect leaves the block as it was.
  sockaddr local = pcb->local;
  if (local.address.IsAny()) local.address = ChooseLocalAddress(peer.address);
  if (pcb_lookup(peer, local, PcbMatch::kExact) != nullptr) return NetError::kAddressInUse;
  if (local.port == 0) local.port = TakeEphemeralPort(pcb, pcb->local.address);
  pcb->local = local;
  pcb->foreign = peer;
  return NetError::kNone;
}

Pcb* pcb_lookup(const sockaddr& foreign, const sockaddr& local, PcbMatch match) {
  Pcb* best = nullptr;
  // The limit is exclusive: 1 admits only a match without wildcards, 3 admits up to two. A
  // listener open on both addresses scores 2 and a connection with both ends set scores 0, so the
  // connection gets its own segments and the listener the rest.
  int fewest = match == PcbMatch::kExact ? 1 : 3;
  for (Pcb* pcb = newest; pcb != nullptr && fewest > 0; pcb = pcb->next) {
    const std::optional<int> wildcards = CountWildcards(*pcb, foreign, local);
    if (wildcards && *wildcards < fewest) {
      best = pcb;
      fewest = *wildcards;
    }
  }
  return best;
}

Pcb* pcb_demultiplex(const sockaddr& foreign, const sockaddr& local) {
  // The remembered block is used only if both ends are equal, so no other block could match
  // better. A listener has no peer address and is searched for each time.
  if (last_matched == nullptr || last_matched->foreign != foreign || last_matched->local != local) {
    last_matched = pcb_lookup(foreign, local, PcbMatch::kWildcard);
  }
  return last_matched;
}

}  // namespace zor
