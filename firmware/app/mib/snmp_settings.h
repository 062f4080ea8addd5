// The stored settings of the SNMP agent: where traps go, and the communities.
#pragma once

#include <string_view>

#include "base/fixed_string.h"
#include "base/fixed_vector.h"
#include "net/address.h"

namespace zor {

using TrapDestinations = FixedVector<in_addr, 5>;

// The stored destinations, in their order.
TrapDestinations LoadTrapDestinations();
// Stores them and commits the NV store. Returns whether that worked.
bool SaveTrapDestinations(const TrapDestinations& destinations);
// Makes them the agent's at once, and reports each on the console.
void ApplyTrapDestinations(const TrapDestinations& destinations);

// Applies the stored destinations and, if there are any, announces a cold start, which takes 1.5 s.
void refresh_trap_dests();

// Sixteen characters are stored, of which the agent uses fifteen.
using StoredCommunity = FixedString<16>;

// The stored communities, or the defaults. The agent reads them when it starts.
StoredCommunity snmpLoadRoCommunity();
StoredCommunity snmpLoadRwCommunity();
StoredCommunity snmpLoadTrapCommunity();

// Each returns whether the NV store took the record.
bool SaveSnmpCommunities(std::string_view read_only, std::string_view read_write);
bool SaveSnmpTrapCommunity(std::string_view community);

}  // namespace zor
