#include "app/network_start.h"

#include <array>

#include "base/format.h"
#include "board/front_panel/display.h"
#include "kernel/console.h"
#include "net/ether/fcc_driver.h"
#include "net/hooks.h"
#include "net/ifmgr.h"
#include "net/locks.h"
#include "net/stack.h"
#include "services/net_presets.h"
#include "services/network_settings.h"

namespace zor {
namespace {

constexpr int kNetPriority = 18;
constexpr MfeParameters kDriverParameters{
    .interrupt_level = 15, .full_duplex = true, .flow_control = true};

}  // namespace

void StoreFallbackNetworkSettings() {
  NetworkSettings settings;
  settings.units[0].address = MakeAddress(192, 170, 1, 1);
  settings.units[0].mask = MakeAddress(255, 255, 255, 0);
  settings.units[0].enabled = true;
  settings.broadcast = kBroadcastAddress;
  ApplyNetworkSettings(settings);
}

void attachEthernetUnit(int unit) {
  ether_softc* sc = mfe_init_clock(unit, kDriverParameters);
  if (sc == nullptr) return;
  printf("Ethernet unit %d IP %s\n", unit, inet_ntoa(GetInterfaceIp(unit)).c_str());
  printf("Ethernet unit %d Broadcast %s\n", unit, inet_ntoa(GetInterfaceBroadcast(unit)).c_str());
  ether_set_addr(sc, GetInterfaceIp(unit), GetInterfaceMask(unit));
  ether_set_broadcast(sc, GetInterfaceBroadcast(unit));
  if (unit == kPrimaryInterfaceUnit) {
    Ifmgr::Instance().Init_add_primary_if(unit, sc);
  } else {
    Ifmgr::Instance().Init_add_if(unit, sc);
  }
}

void StartNetwork() {
  recall_route_hook.Set(recall_route_settings);
  const int level = net_init(kEthernetUnitCount, kMaxPacketBuffers, 0, 0);
  {
    ArpLockGuard lock;
    for (int unit = 0; unit < kEthernetUnitCount; ++unit) attachEthernetUnit(unit);
  }
  net_start(kNetPriority, level);
  set_gateway(GetGateway());
  ether_input_enable(true);
}

void showIpAddresses() {
  std::array<char, 64> text;
  snprintf(text.data(), text.size(), "IP A:%s IP B:%s",
           inet_ntoa(GetInterfaceIp(kPrimaryInterfaceUnit)).c_str(),
           inet_ntoa(GetInterfaceIp(0)).c_str());
  frontDisplayMessage(text.data());
}

}  // namespace zor
