// The fault table. Each fault has a row, which tells whether it is present and whether its traps
// are sent, and two trap codes: 998 + 2 x row when it is raised, and the next when it is cleared.
//
// The senders may be called from any thread, in which the trap is then built and sent. They ignore
// a number that is out of range.
#pragma once

#include <cstdint>

#include "services/snmp/agent.h"

namespace zor {

inline constexpr uint32_t kFaultCount = 139;

// Has the router, the redundancy and the agent report here. Call before any of them starts.
void ConnectFaultSenders();

// Rows 1 ("in control") and 139 ("not in control").
void snmpSetControlFault(bool taking);
// Rows 2 and 3, which are spare.
void snmpSetFault2(bool raised);
void snmpSetFault3(bool raised);
// Slots 1 to 74.
void snmpSetCardFault(int slot, bool present);
// Fans 1 to 10. Only the controller in control reports on them.
void snmpSetFanPresenceFault(int fan, bool ok);
void snmpSetFanSpeedFault(int fan, bool ok);
void snmpSetFanTempFault(int fan, bool ok);
void snmpSetRedundantXptFault(bool in_use);
// Input cards 0 to 31.
void snmpSetInputCardFault(int card, bool raised);

// Notes the fault in its row and, if the row allows it, sends the trap. Returns 0.
int snmp_internal_send_trap(const SnmpFaultMessage& message);

// Loads the transmit flags; without a whole record all are on.
void snmp_flt_tx_load();
bool snmp_flt_tx_enabled(uint32_t index);
// Changes a flag and stores all. If that fails the flag stays as it was, and the result is false.
bool snmp_flt_tx_store(uint32_t index, bool enabled);

void snmp_flt_present_set(uint32_t index, bool present);
bool snmp_flt_present_get(uint32_t index);

}  // namespace zor
