// The thread that serves SNMP requests.
#pragma once

#include "services/snmp/mib.h"

namespace zor {

// Opens the agent on the product's MIB and starts its thread. Returns 0, or the agent's error.
int snmpAgentStart(snmp_var_func_t callback, const char* read_only, const char* read_write);

// The whole step of start-up: variables, agent and trap destinations, by the stored settings.
// Returns false when the agent could not be opened; the rest of the controller runs without it.
bool StartSnmp();

}  // namespace zor
