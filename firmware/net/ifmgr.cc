#include "net/ifmgr.h"

#include <algorithm>

#include "base/assert.h"
#include "base/format.h"
#include "kernel/console.h"
#include "net/ether/framing.h"
#include "net/ip/ip.h"
#include "net/ip/reassembly.h"

namespace zor {
namespace {

constexpr uint16_t kAttachedFlags = 0x8001;  // up, and capable of multicast
constexpr uint32_t kEthernetMtu = 1500;

constinit Ifmgr instance;

bool IsBroadcastOrNetwork(in_addr address, const ether_softc* sc, in_addr mask) {
  return !sc->address.IsAny() &&
         (address == BroadcastOf(sc->address, mask) || address == NetworkOf(sc->address, mask));
}

}  // namespace

bool ifnet::HoldsInSubnet(in_addr address) const {
  return if_softc != nullptr && !if_softc->address.IsAny() &&
         SameNetwork(address, if_softc->address, if_softc->netmask);
}

bool ifnet::IsSubnetBroadcast(in_addr address) const {
  return HoldsInSubnet(address) && address == if_softc->subnet_broadcast;
}

Ifmgr& Ifmgr::Instance() { return instance; }

template <typename Predicate>
ifnet* Ifmgr::Find(Predicate matches) {
  for (ifnet& i : interfaces()) {
    if (i.if_softc != nullptr && Is_ethif(&i) && matches(i)) return &i;
  }
  return nullptr;
}

void Ifmgr::Init(int max_interfaces) {
  ZOR_ASSERT(max_interfaces <= S_MAX_IF);
  s_total = max_interfaces;
  slots_ = {};
  ip_reass_reset();
}

void Ifmgr::Init_add_if(int if_number, ether_softc* sc) {
  ZOR_ASSERT(if_number < s_total);
  slots_[if_number] = {.if_softc = sc,
                       .index = static_cast<uint16_t>(if_number),
                       .flags = kAttachedFlags,
                       .address_record = {},
                       .type = InterfaceType::kEthernet,
                       .mtu = kEthernetMtu};
  sc->interface = &slots_[if_number];
  count_ = std::max(count_, if_number + 1);
}

void Ifmgr::Init_add_primary_if(int if_number, ether_softc* sc) {
  Init_add_if(if_number, sc);
  primary_ = if_number;
}

void Ifmgr::In_init() {
  for (int slot = 0; slot < count_; ++slot) {
    ifnet* i = &slots_[slot];
    if (i->if_softc == nullptr) {
      printf("Ifmgr::In_init no hardware for if %d\n", slot);
    } else if (Is_ethif(i) && !i->if_softc->address.IsAny()) {
      ip_init_interface(i);
    }
  }
}

// The interfaces take turns, so that a flood on one does not keep the others waiting.
void Ifmgr::Poll_input() {
  for (bool found = true; found;) {
    found = false;
    for (int slot = 0; slot < count_; ++slot) {
      ether_softc* sc = Get_ethif_softc(slot);
      if (mbuf* frame = sc != nullptr ? ether_driver_pull_input(sc) : nullptr) {
        ether_input(frame);
        found = true;
      }
    }
  }
}

void Ifmgr::Slowtimo() {
  for (ifnet& i : interfaces()) {
    if (i.if_softc != nullptr) ether_slowtimo(i.if_softc);
  }
}

ifnet* Ifmgr::Get_if(int index) {
  return index >= 0 && index < S_MAX_IF ? &slots_[index] : nullptr;
}

ether_softc* Ifmgr::Get_ethif_softc(int index) {
  const ifnet* i = Get_if(index);
  return i != nullptr && Is_ethif(i) ? i->if_softc : nullptr;
}

bool Ifmgr::Is_ethif(const ifnet* i) {
  ZOR_ASSERT_AS(i != nullptr, "i!=0");
  return i->type == InterfaceType::kEthernet || i->type == InterfaceType::kFastEthernet ||
         i->type == InterfaceType::kGigabitEthernet;
}

ifnet* Ifmgr::Lookup_addr(in_addr address) {
  if (address.IsAny()) return nullptr;
  return Find([&](const ifnet& i) { return i.if_softc->address == address; });
}

ether_softc* Ifmgr::Lookup_softc_by_addr(in_addr address) {
  const ifnet* i = Lookup_addr(address);
  return i != nullptr ? i->if_softc : nullptr;
}

ifnet* Ifmgr::Lookup_net(in_addr destination) {
  ifnet* primary = &slots_[primary_];
  if (destination == kBroadcastAddress) return primary->if_softc != nullptr ? primary : nullptr;
  return primary->HoldsInSubnet(destination) ? primary : Lookup_gateway_if(destination);
}

ifnet* Ifmgr::Lookup_gateway_if(in_addr gateway) {
  return Find([&](const ifnet& i) { return i.HoldsInSubnet(gateway); });
}

ifnet* Ifmgr::Lookup_hwaddr(const MacAddress& mac) {
  return Find([&](const ifnet& i) { return i.if_softc->mac == mac; });
}

ifnet* Ifmgr::Get_secondary_if() {
  return Find([&](const ifnet& i) { return i.index != primary_; });
}

bool Ifmgr::Is_broadcast(in_addr address) {
  return address == kBroadcastAddress ||
         Find([&](const ifnet& i) { return i.IsSubnetBroadcast(address); });
}

bool Ifmgr::Is_class_broadcast(in_addr address) {
  return Find([&](const ifnet& i) {
    return IsBroadcastOrNetwork(address, i.if_softc, i.if_softc->class_mask);
  });
}

bool Ifmgr::Is_net_broadcast(in_addr address) {
  return Find([&](const ifnet& i) {
    return IsBroadcastOrNetwork(address, i.if_softc, i.if_softc->netmask);
  });
}

bool Ifmgr::Has_unconfigured_if() {
  return Find([](const ifnet& i) { return i.if_softc->address.IsAny(); });
}

std::array<char, 16> Ifmgr::Name(const ifnet* i) {
  std::array<char, 16> name;
  snprintf(name.data(), name.size(), "eth%u", i != nullptr ? i->index : ~0u);
  return name;
}

}  // namespace zor
