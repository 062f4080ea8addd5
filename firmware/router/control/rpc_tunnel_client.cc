#include "router/control/rpc_tunnel_client.h"

#include "services/network_settings.h"

namespace zor {
namespace {

constexpr uint16_t kLocalPort = 17763;

}  // namespace

void CRPCTunnelClient::Open() {
  peer_ = GetOtherFcAddress();
  CRtxRpcClient::Open(kTunnelRelayPort, kLocalPort, kPeerLinkUnit);
}

bool CRPCTunnelClient::SendTo(in_addr target, std::span<const uint8_t> datagram) {
  RpcMessage wrapped;
  for (RpcReader words(datagram); words.remaining() > 0;) wrapped.Put(words.Word());
  wrapped.Put(target.s_addr);
  return wrapped.ok() && Send(0, 0, wrapped.bytes());
}

}  // namespace zor
