#include "net/ip/route_manager.h"

#include <algorithm>

#include "base/assert.h"
#include "kernel/console.h"
#include "net/hooks.h"
#include "net/ifmgr.h"
#include "net/locks.h"

namespace zor {
namespace {

in_addr ip_default_gateway;

bool IsFree(const rtentry& entry) { return entry.rt_ifp == nullptr; }

in_addr MaskOrClassMask(in_addr destination, in_addr netmask) {
  return netmask.IsAny() && !destination.IsAny() ? ClassMaskOf(destination) : netmask;
}

void ShowEntry(const rtentry& entry) {
  if (IsFree(entry)) {
    puts("          (empty)");
    return;
  }
  printf(" %-16s %-16s %-16s %d\n", inet_ntoa(entry.destination).c_str(),
         inet_ntoa(entry.netmask).c_str(), inet_ntoa(entry.gateway).c_str(), entry.rt_ifp->index);
}

}  // namespace

Routemgr::Routemgr() {
  printf("Routemgr: constructor...");
  puts("done");
}

Routemgr& Routemgr::Instance() {
  static Routemgr instance;
  return instance;
}

void Routemgr::Init_routes(in_addr gateway) {
  if (!gateway.IsAny()) Set_default_gateway(gateway);
  Restore();
}

void Routemgr::Restore() {
  puts(" Retrieving route table from NV memory...");
  if (!recall_route_hook) return;
  for (int entry = 0; entry < MAX_ROUTE_NUMBER; ++entry) {
    nvcfg_route_t stored;
    const int length = recall_route_hook(&stored, entry);
    if (length < 0) continue;
    if (length != nvcfg_route_t::kStoredSize) {
      printf("Error: failed to restore route entry #%d(nv returns wrong length %d)\n", entry,
             length);
      continue;
    }
    if (stored.destination.IsAny() && stored.netmask.IsAny() && stored.gateway.IsAny()) continue;

    const AddressText destination = inet_ntoa(stored.destination);
    if (Add(stored.gateway, stored.destination, stored.netmask, kFirstFreeSlot) ==
        RouteResult::kOk) {
      printf("Retrieved route(#%d): dst(%s),", entry, destination.c_str());
    } else {
      printf("Error: can not add route entry #%d\n   dst(%s),", entry, destination.c_str());
    }
    printf("mask(%s),gw(%s)\n", inet_ntoa(stored.netmask).c_str(),
           inet_ntoa(stored.gateway).c_str());
  }
}

RouteResult Routemgr::Lookup(route* ro) {
  ZOR_ASSERT(ro);
  if (ro->destination.IsAny()) return RouteResult::kRefused;
  NetLockGuard lock;
  if (ro->ro_rt != nullptr && !IsFree(*ro->ro_rt)) return RouteResult::kOk;
  if (ro->destination.IsMulticast()) return RouteResult::kMulticast;

  const auto found = std::ranges::find_if(slots_, [&](const rtentry& entry) {
    return !IsFree(entry) && SameNetwork(entry.destination, ro->destination, entry.netmask);
  });
  const rtentry* entry = found != slots_.end() ? &*found : &default_route_;
  ro->ro_rt = IsFree(*entry) ? nullptr : entry;
  return ro->ro_rt != nullptr ? RouteResult::kOk : RouteResult::kNoRoute;
}

rtentry* Routemgr::TakeFreeSlot() {
  const int slot = First_free_slot();
  if (slot >= 0) return &slots_[slot];
  puts("route add: route table full");
  return nullptr;
}

RouteResult Routemgr::Add(in_addr gateway, in_addr destination, in_addr netmask, int slot) {
  if (slot != kFirstFreeSlot && (slot < 0 || slot >= S_AF_MAX)) return RouteResult::kRefused;
  NetLockGuard lock;
  rtentry* entry = slot == kFirstFreeSlot ? TakeFreeSlot() : &slots_[slot];
  if (entry == nullptr) return RouteResult::kTableFull;
  if (gateway.IsAny() || (destination.IsAny() && !netmask.IsAny())) return RouteResult::kRefused;
  ifnet* i = Ifmgr::Instance().Lookup_gateway_if(gateway);
  if (i == nullptr) {
    puts(" Route add: can not find matching interface");
    return RouteResult::kRefused;
  }
  *entry = {destination, MaskOrClassMask(destination, netmask), gateway, i};
  return RouteResult::kOk;
}

RouteResult Routemgr::Add(ifnet* i, in_addr destination, in_addr netmask) {
  ZOR_ASSERT_AS(i != nullptr, "i&&dst");
  NetLockGuard lock;
  rtentry* entry = TakeFreeSlot();
  if (entry == nullptr) return RouteResult::kTableFull;
  *entry = {destination, MaskOrClassMask(destination, netmask), kAnyAddress, i};
  return RouteResult::kOk;
}

RouteResult Routemgr::Set_default_gateway(in_addr gateway) {
  puts(" Routemgr: set default gateway ");
  if (gateway.IsAny()) return RouteResult::kRefused;
  NetLockGuard lock;
  ifnet* i = Ifmgr::Instance().Lookup_gateway_if(gateway);
  if (i == nullptr) {
    puts("Routemgr: add gw, no matching interface");
    return RouteResult::kRefused;
  }
  default_route_ = {kAnyAddress, kAnyAddress, gateway, i};
  printf(" route-add: set default gateway(%s), interface[%d]\n", inet_ntoa(gateway).c_str(),
         i->index);
  return RouteResult::kOk;
}

void Routemgr::Clear_default_gateway() {
  NetLockGuard lock;
  default_route_ = {};
}

void Routemgr::Delete(int entry) {
  ZOR_ASSERT_AS(entry >= 0 && entry < S_AF_MAX, "entry<S_AF_MAX");
  NetLockGuard lock;
  slots_[entry] = {};
}

void Routemgr::Delete(const rtentry* rt) {
  ZOR_ASSERT(rt);
  if (rt == &default_route_) return Clear_default_gateway();
  Delete(static_cast<int>(rt - slots_.data()));
}

void Routemgr::Delete_gateway(in_addr gateway) {
  NetLockGuard lock;
  for (rtentry& entry : slots_) {
    if (entry.gateway == gateway) entry = {};
  }
}

void Routemgr::Replace_gateway(in_addr old_gateway, in_addr new_gateway) {
  NetLockGuard lock;
  for (int slot = 0; slot < S_AF_MAX; ++slot) {
    const rtentry& entry = slots_[slot];
    if (!IsFree(entry) && entry.gateway == old_gateway) {
      Add(new_gateway, entry.destination, entry.netmask, slot);
    }
  }
}

bool Routemgr::Is_empty_slot(int slot) const {
  ZOR_ASSERT_AS(slot >= 0 && slot < MAX_ROUTE_NUMBER, "slot<MAX_ROUTE_NUMBER");
  return IsFree(slots_[slot]);
}

int Routemgr::First_free_slot() const {
  NetLockGuard lock;
  const auto found = std::ranges::find_if(slots_, IsFree);
  return found != slots_.end() ? static_cast<int>(found - slots_.begin()) : -1;
}

in_addr Routemgr::Source_address(in_addr destination) {
  NetLockGuard lock;
  const ifnet* i = Ifmgr::Instance().Lookup_net(destination);
  route ro{.destination = destination};
  if (i == nullptr && Lookup(&ro) == RouteResult::kOk) i = ro.ro_rt->rt_ifp;
  return i != nullptr ? i->if_softc->address : kAnyAddress;
}

void Routemgr::Show() const {
  NetLockGuard lock;
  puts("========================== route table =========================");
  puts("entry  destination       net mask         gateway    interface  Vlan ID");
  printf("default:");
  ShowEntry(default_route_);
  int total = IsFree(default_route_) ? 0 : 1;
  for (int slot = 0; slot < S_AF_MAX; ++slot) {
    printf("rt[%d]:", slot);
    ShowEntry(slots_[slot]);
    if (!IsFree(slots_[slot])) ++total;
  }
  printf("Total routes: %d\n", total);
}

RouteResult ip_set_default_gateway(in_addr gateway) {
  ip_default_gateway = gateway;
  return Routemgr::Instance().Set_default_gateway(gateway);
}

in_addr ip_get_default_gateway() { return ip_default_gateway; }

}  // namespace zor
