/*
 * Sends the agreement's calls to one destination fixed at Open, and sorts incoming calls by
 * procedure number into the handlers of the derived server.
 */
#include "router/config/config_rpc.h"

#include "kernel/console.h"
#include "services/network_settings.h"

namespace zor {
namespace {

in_addr ChooseDestination(int unit, ConfigRpcClient::Mode mode) {
  using enum ConfigRpcClient::Mode;
  if (mode == kOwnAddress) return GetInterfaceIp(unit);
  if (mode == kMulticast) {
    if (IsMulticastIpValid(unit)) {
      printf("ConfigRpcClient using multicast on interface %d\n", unit);
      return GetMulticastIp(unit);
    }
    // Multicast without a valid group address falls through to the interface's broadcast address.
    printf("ConfigRpcClient using broadcasr on interface %d\n", unit);
  }
  return GetInterfaceBroadcast(unit);
}

}  // namespace

void ConfigRpcClient::Open(int unit, uint16_t local_port, uint16_t server_port, Mode mode) {
  CRtxRpcClient::Open(server_port);
  // A failed bind is only reported; the destination is still set, so later calls are attempted.
  if (const int error = udp_bind(&endpoint(), {GetInterfaceIp(unit), local_port}); error != 0) {
    printf("ConfigRpcClient: udp_bind: error %d\n", error);
  }
  destination_ = ChooseDestination(unit, mode);
}

RpcStatus ConfigRpcClient::Post(ConfigProcedure procedure, RpcCall& call) {
  return Call(0, 0, static_cast<uint32_t>(procedure), call);
}

// An unknown procedure number reaches no handler and still returns true. Nothing goes back to the
// sender in any case, since Send is empty.
bool ConfigRpcServer::Dispatch(uint32_t, uint32_t procedure, RpcReader& arguments,
                               const sockaddr&) {
  switch (static_cast<ConfigProcedure>(procedure)) {
    case ConfigProcedure::kInfoRequest:
      OnConfigInfoRequest(arguments);
      break;
    case ConfigProcedure::kInfoReply:
      OnConfigInfoReply(arguments);
      break;
    case ConfigProcedure::kInfoQuery:
      OnConfigInfoQuery(arguments);
      break;
    case ConfigProcedure::kInfo:
      OnConfigInfo(arguments);
      break;
  }
  return true;
}

}  // namespace zor
