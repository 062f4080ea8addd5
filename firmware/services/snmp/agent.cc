#include "services/snmp/agent.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "kernel/mutex.h"
#include "kernel/priority_floor.h"
#include "kernel/time.h"
#include "net/udp.h"
#include "net/units.h"
#include "services/snmp/responder.h"
#include "services/snmp/trap_destinations.h"

namespace zor {
namespace {

constexpr int kRefused = 1;
constexpr int kInvalid = -1;

constexpr char kAnyAddressText[] = "0.0.0.0";
constexpr MibOid kColdStartEnterprise = {1, 3, 6, 1, 4, 1, 8072, 3, 2, 255};
constexpr size_t kMaxTrapBindings = 3;

bool started = false;
uint64_t started_at_ms = 0;
in_addr agent_address;
SnmpMib tables;

// The polling thread's.
udp_socket_t endpoint;
bool endpoint_open = false;
SnmpResponder responder;
std::array<uint8_t, kSnmpMessageSize> request_buffer;
std::array<uint8_t, kSnmpMessageSize> response_buffer;

// Guards the three below. The senders share one PDU, which is too large for their stacks.
kthread_mutex_t trap_mutex;
SnmpTrapDestinations destinations;
std::optional<SnmpCommunity> trap_community;
snmp_pdu_t trap;

std::optional<SnmpCommunity> AsCommunity(const char* text) {
  SnmpCommunity community;
  return text != nullptr && community.Assign(text) ? std::optional(community) : std::nullopt;
}

int Replace(auto& community, const char* text) {
  const std::optional<SnmpCommunity> replacement = AsCommunity(text);
  if (!replacement) return kInvalid;
  community = *replacement;
  return 0;
}

void CloseEndpoint() {
  if (std::exchange(endpoint_open, false)) udp_close(&endpoint);
}

bool OpenEndpoint(uint16_t port, const char* address) {
  if (!inet_aton_strict(address, &agent_address)) return false;
  if (agent_address.IsAny()) agent_address = snmpUnit0Address();
  CloseEndpoint();
  udp_socket(&endpoint);
  endpoint_open = true;
  if (udp_bind(&endpoint, {agent_address, port}) != 0) CloseEndpoint();
  return endpoint_open;
}

}  // namespace

Hook<int(const SnmpFaultMessage&)> snmp_fault_hook;

void snmp_agent_set_mib(const SnmpMib& mib) { tables = mib; }

int snmp_agent_open_port_addr(snmp_var_func_t callback, const char* read_only,
                              const char* read_write, uint16_t port, const char* address) {
  const auto reading = AsCommunity(read_only != nullptr ? read_only : kDefaultRoCommunity);
  const auto writing = AsCommunity(read_write != nullptr ? read_write : kDefaultRwCommunity);
  if (!reading || !writing) return kRefused;
  responder.read_only_community = *reading;
  responder.read_write_community = *writing;
  responder.Attach(tables, callback);
  started_at_ms = tb_msec64();
  started = true;

  if (!OpenEndpoint(port, address)) return kRefused;
  snmp_send_coldstart_trap();
  return 0;
}

int snmp_agent_open_addr(snmp_var_func_t callback, const char* read_only, const char* read_write,
                         const char* address) {
  return snmp_agent_open_port_addr(callback, read_only, read_write, kSnmpPort, address);
}

int snmp_agent_open_port(snmp_var_func_t callback, const char* read_only, const char* read_write,
                         uint16_t port) {
  return snmp_agent_open_port_addr(callback, read_only, read_write, port, kAnyAddressText);
}

int snmp_agent_open(snmp_var_func_t callback, const char* read_only, const char* read_write) {
  return snmp_agent_open_port(callback, read_only, read_write, kSnmpPort);
}

bool snmp_agent_started() { return started; }

int snmp_agent_poll() {
  if (!started) return kInvalid;
  sockaddr manager;
  const int length = udp_recv(&endpoint, request_buffer, &manager);
  if (length <= 0) return 0;
  const ByteSpan response =
      responder.Answer(std::span(request_buffer).first(length), snmp_sysuptime(), response_buffer);
  if (!response.empty()) udp_sendto(&endpoint, response, manager);
  return 0;
}

void snmp_agent_close() {
  const UrgentMutexLock lock(trap_mutex);
  destinations.CloseEndpoints();
  CloseEndpoint();
}

int snmp_set_ro_community(const char* community) {
  return Replace(responder.read_only_community, community);
}

int snmp_set_rw_community(const char* community) {
  return Replace(responder.read_write_community, community);
}

int snmp_set_trap_community(const char* community) {
  const UrgentMutexLock lock(trap_mutex);
  return Replace(trap_community, community);
}

uint32_t snmp_sysuptime() {
  constexpr uint64_t kMillisecondsPerTick = 10;
  return static_cast<uint32_t>((tb_msec64() - started_at_ms) / kMillisecondsPerTick);
}

int snmp_add_trap_dest(const char* address) {
  if (!started) return kInvalid;
  sockaddr manager{.port = kSnmpTrapPort};
  if (!inet_aton_strict(address, &manager.address)) return kRefused;
  const UrgentMutexLock lock(trap_mutex);
  const SnmpCommunity community = trap_community.value_or(SnmpCommunity(kDefaultTrapCommunity));
  return destinations.Add(manager, agent_address, community) ? 0 : kRefused;
}

bool snmp_remove_trap_dest(const char* address) {
  in_addr manager;
  if (!inet_aton_strict(address, &manager)) return false;
  const UrgentMutexLock lock(trap_mutex);
  return destinations.Remove(manager);
}

void snmp_clear_trap_dests() {
  const UrgentMutexLock lock(trap_mutex);
  destinations.Clear();
}

void snmp_send_coldstart_trap() {
  snmp_send_enterprise_trap(GenericTrap::kColdStart, 0, kColdStartEnterprise.view());
}

void snmp_send_enterprise_trap(GenericTrap generic, int32_t specific, OidView enterprise,
                               std::span<const snmp_varbind_t> bindings) {
  const UrgentMutexLock lock(trap_mutex);
  trap.type = BerTag::kTrap;
  trap.enterprise.clear();
  for (const uint32_t number : enterprise) trap.enterprise.push_back(number);
  trap.agent_address = agent_address;
  trap.generic_trap = generic;
  trap.specific_trap = specific;
  trap.time_stamp = snmp_sysuptime();
  trap.bindings.clear();
  for (const snmp_varbind_t& binding :
       bindings.first(std::min(bindings.size(), kMaxTrapBindings))) {
    trap.bindings.push_back(binding);
  }
  destinations.Send(trap);
}

in_addr snmpUnit0Address() {
  in_addr address;
  get_address(&address, nullptr, 0);
  return address;
}

in_addr snmpUnitAddressFor(in_addr peer) {
  for (int unit = 0; unit < kEthernetUnitCount; ++unit) {
    in_addr address;
    in_addr mask;
    get_address(&address, &mask, unit);
    if (!address.IsAny() && SameNetwork(address, peer, mask)) return address;
  }
  return kAnyAddress;
}

}  // namespace zor
