#include "net/ether/softc.h"

#include <algorithm>

#include "base/assert.h"
#include "net/ether/arp.h"
#include "net/hooks.h"
#include "net/ip/igmp.h"
#include "net/stack.h"

namespace zor {
namespace {

constexpr int kInputQueueLimit = 33;
constexpr int kPauseAbove = 28;
constexpr int kResumeAt = 7;

bool input_enabled;

// A driver that can pause keeps `receive_paused` itself.
void SetPaused(ether_softc* sc, bool paused) {
  if (sc->receive_paused == paused) return;
  if (sc->sc_driver->pause_receive != nullptr) {
    sc->sc_driver->pause_receive(sc, paused);
  } else {
    sc->receive_paused = paused;
  }
}

bool QueueInput(ether_softc* sc, mbuf* frame) {
  MutexLock lock(sc->mutex);
  if (sc->input_queue.size() >= kInputQueueLimit) return false;
  if (sc->input_queue.size() > kPauseAbove) SetPaused(sc, true);
  sc->input_queue.Push(frame);
  return true;
}

void AnnounceAddress(ether_softc* sc) {
  if (!sc->link_up || !sc->address_set) return;
  arp_request(sc->address, sc);
  arp_announce(sc, kBroadcastMac, sc->mac, sc->address);
}

}  // namespace

void ether_softc_init(ether_softc* sc) {
  kthread_mutex_init(sc->mutex);
  sc->output_queue = sc->input_queue = {};
  sc->receive_paused = sc->link_up = sc->address_set = false;
  sc->sc_driver = nullptr;
  sc->address = sc->class_mask = sc->netmask = kAnyAddress;
  sc->broadcast = sc->subnet_broadcast = sc->gateway = kAnyAddress;
  sc->mac = {};
  sc->interface = nullptr;
  sc->memberships = nullptr;
}

void ether_driver_input(ether_softc* sc, mbuf* frame) {
  frame->flags |= kMbufPacketHeader;
  frame->receiver = sc;
  frame->packet_length = frame->len;
  frame->mh_if = sc->interface;
  if (input_enabled && sc->interface != nullptr && QueueInput(sc, frame)) {
    net_kick();
  } else {
    m_free_chain(frame);
  }
}

mbuf* ether_driver_pull_output(ether_softc* sc) {
  MutexLock lock(sc->mutex);
  return sc->output_queue.Pop();
}

void ether_link_changed(ether_softc* sc, bool up) {
  sc->link_up = up;
  dhcp_link_change_hook(sc, up);
  AnnounceAddress(sc);
  if (up) igmp_rejoin(sc);
}

mbuf* ether_driver_pull_input(ether_softc* sc) {
  ZOR_ASSERT(sc->sc_driver);
  if (sc->sc_driver->pull_input != nullptr) return sc->sc_driver->pull_input(sc);
  MutexLock lock(sc->mutex);
  mbuf* frame = sc->input_queue.Pop();
  if (frame != nullptr && sc->input_queue.size() <= kResumeAt) SetPaused(sc, false);
  return frame;
}

void ether_driver_output(ether_softc* sc, mbuf* frame) {
  ZOR_ASSERT(sc->sc_driver);
  if (sc->sc_driver->output != nullptr) return sc->sc_driver->output(sc, frame);
  {
    MutexLock lock(sc->mutex);
    sc->output_queue.Push(frame);
  }
  ZOR_ASSERT(sc->sc_driver->ed_start);
  sc->sc_driver->ed_start(sc);
}

void ether_slowtimo(ether_softc* sc) {
  ZOR_ASSERT(sc->sc_driver);
  if (sc->sc_driver->periodic != nullptr) sc->sc_driver->periodic(sc);
}

void ether_reload_multicast(ether_softc* sc) {
  if (sc->sc_driver->load_multicast != nullptr) sc->sc_driver->load_multicast(sc);
}

int ether_driver_set_promiscuous(ether_softc* sc, bool on) {
  return sc->sc_driver->set_promiscuous != nullptr ? sc->sc_driver->set_promiscuous(sc, on) : -1;
}

void ether_input_enable(bool enable) { input_enabled = enable; }

void ether_set_addr(ether_softc* sc, in_addr address, in_addr netmask) {
  sc->address = address;
  sc->netmask = netmask;
  sc->class_mask = ClassMaskOf(address);
  sc->broadcast = BroadcastOf(address, sc->class_mask);
  sc->subnet_broadcast = BroadcastOf(address, netmask);
  sc->address_set = true;
  AnnounceAddress(sc);
}

void ether_clear_addr(ether_softc* sc) {
  sc->address = sc->class_mask = sc->netmask = kAnyAddress;
  sc->broadcast = sc->subnet_broadcast = kBroadcastAddress;
  sc->address_set = false;
}

int ether_hwaddr_cmp(const ether_softc* sc, std::span<const uint8_t, 6> mac) {
  return std::ranges::equal(sc->mac, mac) ? 0 : 1;
}

}  // namespace zor
