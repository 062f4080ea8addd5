/*
 * Starts the SNMP agent and keeps it polled. StartSnmp prepares the hardware variables, loads the
 * stored communities and has snmpAgentStart install the MIB, open the agent and spawn the polling
 * thread. The trap community and destinations are set only after that has succeeded.
 */
#include "app/mib/agent_task.h"

#include "app/mib/mib_tables.h"
#include "app/mib/snmp_settings.h"
#include "app/mib/variables.h"
#include "kernel/thread.h"
#include "services/snmp/agent.h"

namespace zor {
namespace {

constexpr int kPriority = 19;
constexpr uint32_t kStackSize = 0x8000;

kthread_t agent_thread;

[[noreturn]] void snmpAgentTask() {
  for (;;) snmp_agent_poll();
}

}  // namespace

int snmpAgentStart(snmp_var_func_t callback, const char* read_only, const char* read_write) {
  snmp_agent_set_mib(ProductMib());
  // A failed open returns before the thread is spawned, so no thread ever polls an agent that is
  // not open.
  if (const int error = snmp_agent_open(callback, read_only, read_write)) return error;
  return kthread_spawn<snmpAgentTask>(agent_thread, "SNMP_AGNT", kPriority, kStackSize);
}

bool StartSnmp() {
  snmp_hw_vars_init();
  // A stored community may have a character more than the agent accepts; these cut it off.
  const SnmpCommunity read_only(snmpLoadRoCommunity());
  const SnmpCommunity read_write(snmpLoadRwCommunity());
  const SnmpCommunity traps(snmpLoadTrapCommunity());
  if (snmpAgentStart(hardware_func, read_only.c_str(), read_write.c_str()) != 0) return false;
  snmp_set_trap_community(traps.c_str());
  refresh_trap_dests();
  return true;
}

}  // namespace zor
