// The NV records of the network: each port's preset, the static routes and the trap destinations.
// Writes reach the flash 20 to 60 s later, or at the next commit of the NV store.
#pragma once

#include <array>

#include "net/address.h"
#include "net/ip/route_manager.h"
#include "net/units.h"

namespace zor {

// The stored size of a `net_settings_t`.
inline constexpr int kNetSettingsSize = 36;

using SnmpTrapAddresses = std::array<in_addr, 5>;

// A recall returns the bytes found, or -1 when there is no record; it fills its argument only from
// a whole record. A commit or a delete returns 0 or -1.

int recall_net_settings(net_settings_t* settings, int port);
int commit_net_settings(const net_settings_t& settings, int port);
int delete_net_settings(int port);
int delete_unit0_net_settings();
int recall_default_net_settings(net_settings_t* settings);

int recall_route_settings(nvcfg_route_t* route, int entry);
int commit_route_settings(const nvcfg_route_t& route, int entry);

int recall_snmp_settings(SnmpTrapAddresses* addresses);
int commit_snmp_settings(const SnmpTrapAddresses& addresses);

}  // namespace zor
