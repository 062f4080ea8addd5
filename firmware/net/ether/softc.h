// One Ethernet interface, independent of its driver: its addresses, the queues between driver and
// protocols, its multicast memberships and its link state.
#pragma once

#include <span>

#include "kernel/mutex.h"
#include "net/address.h"
#include "net/mbuf.h"

namespace zor {

struct IgmpMembership;

// What a driver does for its interface. All but `ed_start` may be null.
struct EtherDriver {
  void (*ed_start)(ether_softc*);  // sends what waits in the output queue
  void (*periodic)(ether_softc*);  // every 500 ms
  int (*set_promiscuous)(ether_softc*, bool on);
  void (*pause_receive)(ether_softc*, bool paused);
  void (*load_multicast)(ether_softc*);  // reloads the group filter from the memberships
  void (*output)(ether_softc*, mbuf*);   // replaces the output queue and `ed_start`
  mbuf* (*pull_input)(ether_softc*);     // replaces the input queue
};

struct ether_softc {
  kthread_mutex_t mutex;  // guards the queues and `receive_paused`
  PacketQueue output_queue;
  PacketQueue input_queue;
  bool receive_paused;
  const EtherDriver* sc_driver;

  in_addr address;
  in_addr class_mask;
  in_addr broadcast;
  in_addr netmask;
  in_addr subnet_broadcast;
  in_addr gateway;
  MacAddress mac;

  ifnet* interface;
  bool link_up;
  bool address_set;
  IgmpMembership* memberships;
};

// For drivers.

void ether_softc_init(ether_softc* sc);

// Queues a received frame, without its CRC, for the network thread, or frees it.
void ether_driver_input(ether_softc* sc, mbuf* frame);

// The next frame to send, or null.
mbuf* ether_driver_pull_output(ether_softc* sc);

void ether_link_changed(ether_softc* sc, bool up);

// For the stack.

// The next received frame, or null.
mbuf* ether_driver_pull_input(ether_softc* sc);

// Sends a finished frame, which lies in one buffer.
void ether_driver_output(ether_softc* sc, mbuf* frame);

void ether_slowtimo(ether_softc* sc);
void ether_reload_multicast(ether_softc* sc);

// The driver's result, or -1 when it has no such mode.
int ether_driver_set_promiscuous(ether_softc* sc, bool on);

// Until this is switched on, every interface drops what it receives.
void ether_input_enable(bool enable);

// Also derives both broadcast addresses, and announces the address if the link is up.
void ether_set_addr(ether_softc* sc, in_addr address, in_addr netmask);
void ether_clear_addr(ether_softc* sc);
inline void ether_set_broadcast(ether_softc* sc, in_addr address) { sc->broadcast = address; }
inline void ether_set_gateway(ether_softc* sc, in_addr address) { sc->gateway = address; }

inline in_addr ether_get_addr(const ether_softc* sc) { return sc->address; }
inline in_addr ether_get_netmask(const ether_softc* sc) { return sc->netmask; }
inline in_addr ether_get_broadcast(const ether_softc* sc) { return sc->broadcast; }
inline in_addr ether_get_gateway(const ether_softc* sc) { return sc->gateway; }
inline MacAddress ether_get_hwaddr(const ether_softc* sc) { return sc->mac; }
inline ifnet* ether_ifnet(const ether_softc* sc) { return sc->interface; }

// 0 when `mac` is the interface's own.
int ether_hwaddr_cmp(const ether_softc* sc, std::span<const uint8_t, 6> mac);

}  // namespace zor
