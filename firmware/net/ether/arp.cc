#include "net/ether/arp.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/assert.h"
#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "kernel/rationed_print.h"
#include "net/ether/framing.h"
#include "net/ifmgr.h"
#include "net/locks.h"

namespace zor {
namespace {

constexpr int kResolvedTicks = 1800;
constexpr int kPendingTicks = 2;
constexpr int kJustTaken = -1;

constexpr uint16_t kHardwareEthernet = 1;
constexpr uint8_t kMacLength = 6;
constexpr uint8_t kAddressLength = 4;
constexpr int kMessageSize = 28;

std::array<arpentry, 1024> table;
size_t entries_ever_used;  // the rest of the table needs no searching or ageing

std::span<arpentry> UsedEntries() { return std::span(table).first(entries_ever_used); }

void Release(arpentry* entry) {
  m_free_chain(entry->ae_m);
  entry->earlier.FreeAll();
  *entry = {};
}

arpentry* ChooseVictim() {
  for (arpentry& entry : UsedEntries()) {
    if (entry.timer == 0) return &entry;
  }
  if (entries_ever_used < table.size()) return &table[entries_ever_used++];
  arpentry* victim = nullptr;
  for (arpentry& entry : table) {
    if (!entry.pending && (victim == nullptr || entry.timer < victim->timer)) victim = &entry;
  }
  return victim;
}

// Answers to hosts that do not exist must not use up the buffers, and so deafen every unit. Nor may
// a queue for one host leave no room for another's latest packet, so it meets its limit sooner.
void Hold(arpentry* entry, mbuf* packet) {
  mbuf* previous = std::exchange(entry->ae_m, nullptr);
  int latest = 0;
  int earlier = 0;
  for (const arpentry& other : UsedEntries()) {
    latest += other.ae_m != nullptr;
    earlier += other.earlier.size();
  }
  if (previous != nullptr && (previous->flags & kMbufNeverRepeated) &&
      m_may_hold(latest + earlier)) {
    entry->earlier.Push(previous);
  } else {
    m_free_chain(previous);
  }
  if (latest == 0 || m_may_hold(latest)) {
    entry->ae_m = packet;
  } else {
    m_free_chain(packet);
  }
}

// Returns the packets that waited for the address, oldest first.
PacketQueue Resolve(arpentry* entry, const MacAddress& mac) {
  entry->mac = mac;
  entry->pending = false;
  entry->resolved = true;
  entry->timer = kResolvedTicks;
  if (mbuf* latest = std::exchange(entry->ae_m, nullptr)) entry->earlier.Push(latest);
  return std::exchange(entry->earlier, {});
}

std::optional<ArpMessage> Parse(std::span<const uint8_t> bytes) {
  ByteReader reader(bytes);
  const uint16_t hardware = reader.Be16();
  const uint16_t protocol = reader.Be16();
  const uint8_t hardware_length = reader.U8();
  const uint8_t protocol_length = reader.U8();
  ArpMessage message{};
  message.operation = static_cast<ArpOperation>(reader.Be16());
  if (!reader.ok() || reader.remaining() < 2u * (hardware_length + protocol_length)) return {};
  if (hardware != kHardwareEthernet || hardware_length != kMacLength) {
    rationed_printf("hardware type/length is wrong %u/%u\n", hardware, hardware_length);
    return {};
  }
  if (protocol != kEtherTypeIp || protocol_length != kAddressLength) {
    rationed_printf("protocol type/length is wrong\n");
    return {};
  }
  reader.Read(message.sender_mac);
  message.sender = {reader.Be32()};
  reader.Read(message.target_mac);
  message.target = {reader.Be32()};
  return message;
}

// Builds the frame at the data pointer of `buffer`, which has room for the link header.
void Send(ether_softc* sc, mbuf* buffer, const MacAddress& destination, const ArpMessage& message) {
  buffer->len = kMessageSize;
  ByteWriter writer(buffer->bytes());
  writer.Be16(kHardwareEthernet);
  writer.Be16(kEtherTypeIp);
  writer.U8(kMacLength);
  writer.U8(kAddressLength);
  writer.Be16(static_cast<uint16_t>(message.operation));
  writer.Bytes(message.sender_mac);
  writer.Be32(message.sender.s_addr);
  writer.Bytes(message.target_mac);
  writer.Be32(message.target.s_addr);
  ether_prepend_header(buffer, destination, sc->mac, kEtherTypeArp);
  ether_driver_output(sc, buffer);
}

}  // namespace

arpentry* arp_lookup(in_addr address, bool create) {
  arp_lock_assert_held();
  for (arpentry& entry : UsedEntries()) {
    if (entry.timer != 0 && entry.address == address) return &entry;
  }
  arpentry* entry = create ? ChooseVictim() : nullptr;
  if (entry == nullptr) return nullptr;
  Release(entry);
  entry->address = address;
  entry->timer = kJustTaken;
  return entry;
}

std::optional<MacAddress> arpresolve(mbuf* packet, in_addr destination) {
  ether_softc* sc = packet->mh_if != nullptr ? packet->mh_if->if_softc : nullptr;
  if (sc == nullptr) sc = Ifmgr::Instance().Get_primary_softc();
  if (destination.IsAny() || sc == nullptr) {
    m_free_chain(packet);
    return std::nullopt;
  }
  if (destination == kBroadcastAddress || destination == sc->subnet_broadcast ||
      destination == NetworkOf(sc->address, sc->netmask)) {
    return kBroadcastMac;
  }
  {
    ArpLockGuard lock;
    arpentry* entry = arp_lookup(destination, true);
    if (entry == nullptr) {
      rationed_printf("arpresolve: no free table entries\n");
      m_free_chain(packet);
      return std::nullopt;
    }
    if (entry->resolved) return entry->mac;
    Hold(entry, packet);
    if (std::exchange(entry->pending, true)) return std::nullopt;
    entry->timer = kPendingTicks;
  }
  arp_request(destination, sc);
  return std::nullopt;
}

void arp_input(mbuf* m) {
  ZOR_ASSERT(m);
  ZOR_ASSERT(m->mh_if);
  ifnet* interface = m->mh_if;
  ether_softc* esoft = interface->if_softc;
  ZOR_ASSERT(esoft);
  const std::optional<ArpMessage> message = Parse(m->bytes());
  if (!message) return m_free_chain(m);

  const bool for_this_host = message->target == esoft->address && !esoft->address.IsAny();
  PacketQueue held;
  {
    ArpLockGuard lock;
    arpentry* entry = arp_lookup(message->sender, for_this_host);
    if (entry != nullptr) held = Resolve(entry, message->sender_mac);
  }
  if (for_this_host && message->operation == ArpOperation::kRequest) {
    Send(esoft, m, message->sender_mac,
         {ArpOperation::kReply, esoft->mac, esoft->address, message->sender_mac, message->sender});
  } else {
    m_free_chain(m);
  }
  while (mbuf* packet = held.Pop()) {
    packet->mh_if = interface;
    ether_output(packet, {message->sender});
  }
}

void arp_output(ether_softc* sc, const MacAddress& destination, const ArpMessage& message) {
  ZOR_ASSERT_AS(sc != nullptr, "sc != NULL");
  if (mbuf* buffer = m_get_with_headroom(0)) Send(sc, buffer, destination, message);
}

void arp_request(in_addr address, ether_softc* sc) {
  if (sc == nullptr) sc = Ifmgr::Instance().Get_primary_softc();
  if (sc == nullptr) return;
  arp_output(sc, kBroadcastMac, {ArpOperation::kRequest, sc->mac, sc->address, {}, address});
}

void arp_announce(ether_softc* sc, const MacAddress& destination, const MacAddress& target_mac,
                  in_addr target) {
  arp_output(sc, destination, {ArpOperation::kReply, sc->mac, sc->address, target_mac, target});
}

void arp_timer() {
  ArpLockGuard lock;
  for (arpentry& entry : UsedEntries()) {
    if (entry.timer > 0 && --entry.timer == 0) Release(&entry);
  }
}

void arp_set(in_addr address, const MacAddress& mac) {
  ArpLockGuard lock;
  if (arpentry* entry = arp_lookup(address, true)) Resolve(entry, mac).FreeAll();
}

void arp_delete(in_addr address) {
  ArpLockGuard lock;
  if (arpentry* entry = arp_lookup(address, false)) Release(entry);
}

}  // namespace zor
