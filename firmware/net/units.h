// The addresses of the Ethernet units, by unit number, as the running stack has them.
#pragma once

#include <cstdint>

#include "net/address.h"

namespace zor {

inline constexpr int kEthernetUnitCount = 3;

// In place of a unit number: whichever unit is the primary interface.
inline constexpr int kPrimaryUnit = -1;

// A unit's addressing, as its preset stores it.
struct net_settings_t {
  static constexpr uint32_t kNetFlag = 1;

  in_addr address;
  in_addr netmask;
  in_addr gateway;
  in_addr broadcast;
  uint32_t flags = 0;
};

// Either output may be null. A missing unit is reported on the console and leaves both alone.
void get_address(in_addr* address, in_addr* netmask, int unit);
void set_address(in_addr address, in_addr netmask, int unit);

// 255.255.255.255 for a missing unit.
in_addr get_broadcast(int unit);
void set_broadcast(in_addr address, int unit);

// Sets the default route, if the gateway lies on an attached subnet.
void set_gateway(in_addr gateway);
in_addr get_gateway();

net_settings_t get_net_settings(int unit);

// All zeros for a missing unit.
MacAddress get_mac_address(int unit);

int get_unit_count();

// A flag that is stored and reported, and has no effect.
uint8_t get_net_flag();
void set_net_flag(uint8_t flag);

}  // namespace zor
