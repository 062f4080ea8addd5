// SNMPv1 from the manager's side. It shares no code with the agent.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tests/support/net_peer.h"

namespace zor::test {

// NULL, any kind of number, or the bytes of anything else.
using SnmpData = std::variant<std::monostate, int64_t, std::string>;

struct SnmpBinding {
  std::string name;  // "1.3.6.1..."
  SnmpData value;

  bool operator==(const SnmpBinding&) const = default;
};

enum class SnmpVerb : uint8_t { kGet = 0xa0, kGetNext = 0xa1, kResponse = 0xa2, kSet = 0xa3 };
enum SnmpStatus { kNoError = 0, kTooBig = 1, kNoSuchName = 2, kBadValue = 3, kGenErr = 5 };

struct SnmpResponse {
  int status = 0;
  int index = 0;
  std::vector<SnmpBinding> bindings;

  bool operator==(const SnmpResponse&) const = default;
};

// For the messages of failed tests.
void PrintTo(const SnmpResponse& response, std::ostream* out);

struct SnmpTrap {
  std::string community;
  std::string enterprise;
  int generic = 0;
  int specific = 0;
  std::vector<SnmpBinding> bindings;
};

std::string MakeSnmpRequest(SnmpVerb verb, std::string_view community,
                            const std::vector<SnmpBinding>& bindings, int version = 0);
// Both throw std::out_of_range for a message that is cut short.
SnmpResponse ParseSnmpResponse(std::string_view message);
SnmpTrap ParseSnmpTrap(std::string_view message);

// A manager on the workstation, which also listens for traps.
class SnmpManager {
 public:
  explicit SnmpManager(NetPeer& peer) : port_(peer.Udp()), trap_port_(peer.Udp(162)) {}

  // Each runs the rack until the answer comes; nothing, or NULL, if none does.
  std::optional<SnmpResponse> Exchange(std::string_view datagram);
  SnmpData Get(const std::string& name);
  // The error status, or -1.
  int Set(const std::vector<SnmpBinding>& bindings);
  std::vector<SnmpBinding> Walk(std::string from = "1.3");

  // What has arrived since the last call of either: whole, or just the specific numbers.
  std::vector<SnmpTrap> TakeTraps();
  std::vector<int> TakeTrapCodes();

  Ipv4 agent = kTopAddress;
  std::string community = "granite";

 private:
  UdpPort& port_;
  UdpPort& trap_port_;
};

}  // namespace zor::test
