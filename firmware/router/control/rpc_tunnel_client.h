// The near end of the RPC tunnel, through which a controller that cannot reach the card network
// sends card RPCs by way of its partner (app/redundancy/rpc_tunnel.h).
#pragma once

#include <cstdint>
#include <span>

#include "services/rpc/rpc_client.h"

namespace zor {

inline constexpr uint16_t kTunnelRelayPort = 17761;

class CRPCTunnelClient final : public CRtxRpcClient {
 public:
  // Opens the socket on unit 1 and looks up the partner's address.
  void Open();
  // Has the partner send the whole words of `datagram` to the card at `target`. False if not sent.
  bool SendTo(in_addr target, std::span<const uint8_t> datagram);

  // The answers that the partner relays.
  using CRtxRpcClient::Receive;

 private:
  in_addr GetServerAddress(uint32_t, uint32_t) override { return peer_; }

  in_addr peer_;
};

}  // namespace zor
