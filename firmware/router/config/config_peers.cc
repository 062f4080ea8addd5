/*
 * Keeps one slot per peer and derives the verdict on a pending checksum from all of them in a
 * single pass. Record fills the slots that Decide and Print read.
 */
#include "router/config/config_peers.h"

#include <algorithm>

#include "kernel/console.h"

namespace zor {
namespace {

void PrintSlot(int number, const ConfigPeers::Slot& slot) {
  if (!slot.used) {
    printf(" %d:    No info\n", number);
    return;
  }
  const auto& mac = slot.mac;
  printf(" %d:       %d          %04x             %04x       %02x-%02x-%02x-%02x-%02x-%02x\n",
         number, slot.position.priority, slot.identity.active.value_or(0),
         slot.identity.pending.value_or(0), mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

}  // namespace

void ConfigPeers::Record(const Mac& mac, const ConfigIdentity& identity,
                         std::optional<Position> position) {
  // Slots fill from the front, so a known peer comes before the first free slot.
  const auto slot =
      std::ranges::find_if(peers_, [&](const Slot& peer) { return !peer.used || peer.mac == mac; });
  if (slot == peers_.end()) return;
  *slot = {identity, mac, position.value_or(slot->position), true};
}

// The rules apply in order: a peer already running `pending`, then rank among peers without an
// active bank, then equal pending banks. With 0x1234 pending here and in every peer the answer is
// yes; one peer with another checksum or none makes it no.
Agreement ConfigPeers::Decide(uint16_t pending, uint8_t address) const {
  bool any_peer = false;
  bool any_active = false;
  bool any_pending = false;
  bool outranks_all = true;
  bool all_pending_alike = true;
  for (const Slot& peer : peers_) {
    if (!peer.used) continue;
    if (peer.identity.active == pending) return Agreement::kMayActivate;
    any_peer = true;
    any_active |= peer.identity.active.has_value();
    any_pending |= peer.identity.pending.has_value();
    // An unknown priority is 0xff and would lose to every lower address, so it is excluded
    // explicitly.
    outranks_all &= peer.position.priority != kUnknownPriority && peer.position.priority > address;
    all_pending_alike &= peer.identity.pending == pending;
  }
  if (any_peer && !any_active && outranks_all) return Agreement::kMayActivate;
  // Also the result when peers answered but hold no valid bank and this controller does not
  // outrank them.
  if (!any_active && !any_pending) return Agreement::kNoInformation;
  return all_pending_alike ? Agreement::kMayActivate : Agreement::kMayNotActivate;
}

void ConfigPeers::Print() const {
  printf("Slot   Priority    Active Cfg     In-Active Cfg   MAC\n");
  int number = 1;
  PrintSlot(number, own);
  for (const Slot& peer : peers_) PrintSlot(++number, peer);
}

}  // namespace zor
