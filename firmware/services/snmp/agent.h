// The SNMPv1 agent: its UDP endpoint, its communities and its traps. One thread polls for requests;
// any thread may send traps or change their destinations. Unless a function says otherwise it
// returns 0 for success, and else 1 or -1.
#pragma once

#include <cstdint>
#include <span>

#include "base/hook.h"
#include "kernel/time.h"
#include "services/snmp/message.h"
#include "services/snmp/mib.h"

namespace zor {

inline constexpr uint16_t kSnmpPort = 161;
inline constexpr uint16_t kSnmpTrapPort = 162;

inline constexpr char kDefaultRoCommunity[] = "harbor";
inline constexpr char kDefaultRwCommunity[] = "granite";
inline constexpr char kDefaultTrapCommunity[] = "pyrite";

// Gives the agent its tables, which must live for good. Call before it is opened.
void snmp_agent_set_mib(const SnmpMib& mib);

// A null community is the default one; one of more than 15 characters is refused. The address
// "0.0.0.0" stands for that of unit 0.
int snmp_agent_open_port_addr(snmp_var_func_t callback, const char* read_only,
                              const char* read_write, uint16_t port, const char* address);
int snmp_agent_open_addr(snmp_var_func_t callback, const char* read_only, const char* read_write,
                         const char* address);
int snmp_agent_open_port(snmp_var_func_t callback, const char* read_only, const char* read_write,
                         uint16_t port);
int snmp_agent_open(snmp_var_func_t callback, const char* read_only, const char* read_write);

// True for good once an open has accepted its communities.
bool snmp_agent_started();
// Waits for a datagram and serves it. Returns -1 at once when the agent has not been started.
int snmp_agent_poll();
// Closes every endpoint, but remembers the trap destinations.
void snmp_agent_close();

// Each refuses null, and more than 15 characters.
int snmp_set_ro_community(const char* community);
int snmp_set_rw_community(const char* community);
// For the destinations that are added from now on.
int snmp_set_trap_community(const char* community);

// In hundredths of a second since the agent was opened. Setting the clock does not move it.
uint32_t snmp_sysuptime();

// Returns -1 before the agent has been started, and 1 for an eleventh destination or a text that is
// no dotted quad.
int snmp_add_trap_dest(const char* address);
// Returns whether there was such a destination.
bool snmp_remove_trap_dest(const char* address);
void snmp_clear_trap_dests();

// Each goes to every destination. Of `bindings` the first three are sent.
void snmp_send_coldstart_trap();
void snmp_send_enterprise_trap(GenericTrap generic, int32_t specific, OidView enterprise,
                               std::span<const snmp_varbind_t> bindings = {});

// A fault, which the application turns into a trap.
struct SnmpFaultMessage {
  uint32_t category;
  uint32_t index;
  uint32_t code;
};
extern Hook<int(const SnmpFaultMessage& message)> snmp_fault_hook;
inline int snmp_send_trap(const SnmpFaultMessage& message) { return snmp_fault_hook(message); }

// The time of day, for an application's variables. Returns 0.
inline int snmpGetTimeOfDay(timeval& time) {
  clock_gettimeofday(time);
  return 0;
}

// The address of unit 0, and that of the first unit on whose network `peer` lies (else 0).
in_addr snmpUnit0Address();
in_addr snmpUnitAddressFor(in_addr peer);

}  // namespace zor
