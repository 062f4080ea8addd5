// Address resolution (RFC 826), with one table for all interfaces. An answer is kept for 900 s
// after the last ARP packet from its host, and a question is asked once and waits up to 1 s.
#pragma once

#include <cstdint>
#include <optional>

#include "net/address.h"
#include "net/mbuf.h"

namespace zor {

struct arpentry {
  in_addr address;
  MacAddress mac;
  bool pending;         // asked for and not answered yet
  bool resolved;        // `mac` is valid
  int timer;            // ticks of 500 ms left; 0 in a free entry
  mbuf* ae_m;           // the latest packet that waits for the answer
  PacketQueue earlier;  // those before it that are marked kMbufNeverRepeated
};

enum class ArpOperation : uint16_t { kRequest = 1, kReply = 2 };

struct ArpMessage {
  ArpOperation operation;
  MacAddress sender_mac;
  in_addr sender;
  MacAddress target_mac;
  in_addr target;
};

// The entry of `address`, or null. With `create`, a missing one takes a free entry or the one
// nearest its end, and the caller gives it a lifetime. Needs the ARP lock.
arpentry* arp_lookup(in_addr address, bool create);

// Where to send `packet` now. When empty, ARP has taken the packet: it is held or freed.
std::optional<MacAddress> arpresolve(mbuf* packet, in_addr destination);

// Takes a received packet, with its data at the ARP header.
void arp_input(mbuf* m);

// Each sends one frame, or nothing when there is no buffer.
void arp_output(ether_softc* sc, const MacAddress& destination, const ArpMessage& message);
void arp_request(in_addr address, ether_softc* sc);  // null: the primary interface
void arp_announce(ether_softc* sc, const MacAddress& destination, const MacAddress& target_mac,
                  in_addr target);

// Every 500 ms.
void arp_timer();

// Enter and remove an address by hand. What waited for it is dropped.
void arp_set(in_addr address, const MacAddress& mac);
void arp_delete(in_addr address);

// Behind the menu's entry for the ARP table, which shows nothing.
inline void arp_table_show() {}

}  // namespace zor
