#include "net/units.h"

#include "kernel/console.h"
#include "net/ifmgr.h"
#include "net/ip/route_manager.h"
#include "net/locks.h"

namespace zor {
namespace {

uint8_t net_flag;

ether_softc* SoftcOf(int unit) {
  Ifmgr& interfaces = Ifmgr::Instance();
  return unit == kPrimaryUnit ? interfaces.Get_primary_softc() : interfaces.Get_ethif_softc(unit);
}

}  // namespace

void get_address(in_addr* address, in_addr* netmask, int unit) {
  const ether_softc* sc = SoftcOf(unit);
  if (sc == nullptr) {
    printf("cannot get_address for unit %d, no such unit\n", unit);
    return;
  }
  if (address != nullptr) *address = ether_get_addr(sc);
  if (netmask != nullptr) *netmask = ether_get_netmask(sc);
}

void set_address(in_addr address, in_addr netmask, int unit) {
  NetLockGuard lock;
  ether_softc* sc = SoftcOf(unit);
  if (sc == nullptr && unit == 0) sc = SoftcOf(1);
  if (sc == nullptr) {
    printf("cannot set_address for unit %d, no such unit\n", unit);
    return;
  }
  ether_set_addr(sc, address, netmask);
}

in_addr get_broadcast(int unit) {
  const ether_softc* sc = SoftcOf(unit);
  return sc != nullptr ? ether_get_broadcast(sc) : kBroadcastAddress;
}

void set_broadcast(in_addr address, int unit) {
  NetLockGuard lock;
  if (ether_softc* sc = SoftcOf(unit)) ether_set_broadcast(sc, address);
}

void set_gateway(in_addr gateway) {
  NetLockGuard lock;
  ip_set_default_gateway(gateway);
}

in_addr get_gateway() { return ip_get_default_gateway(); }

net_settings_t get_net_settings(int unit) {
  net_settings_t settings;
  get_address(&settings.address, &settings.netmask, unit);
  settings.gateway = get_gateway();
  settings.broadcast = get_broadcast(unit);
  settings.flags = net_flag != 0 ? net_settings_t::kNetFlag : 0;
  return settings;
}

MacAddress get_mac_address(int unit) {
  const ether_softc* sc = SoftcOf(unit);
  return sc != nullptr ? ether_get_hwaddr(sc) : MacAddress{};
}

int get_unit_count() {
  int count = 0;
  for (int unit = 0; unit < Ifmgr::S_MAX_IF; ++unit) count += SoftcOf(unit) != nullptr ? 1 : 0;
  return count;
}

uint8_t get_net_flag() { return net_flag; }
void set_net_flag(uint8_t flag) { net_flag = flag; }

}  // namespace zor
