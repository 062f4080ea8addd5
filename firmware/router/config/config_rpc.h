// The messages by which controllers agree on a configuration: four one-way RPC procedures. An
// answer is a call in the other direction.
#pragma once

#include <cstdint>
#include <span>

#include "services/rpc/rpc_client.h"
#include "services/rpc/rpc_server.h"

namespace zor {

enum class ConfigProcedure : uint32_t {
  kInfoRequest = 80,
  kInfoReply = 81,  // Answers kInfoRequest.
  kInfoQuery = 82,
  kInfo = 83,  // Answers kInfoQuery, and is also sent unasked.
};

class ConfigRpcClient final : public CRtxRpcClient {
 public:
  enum class Mode {
    kOwnAddress = 0,
    kMulticast = 1,  // Broadcast if the unit has no multicast address.
    kBroadcast = 2,
  };

  // Failures are reported on the console.
  void Open(int unit, uint16_t local_port, uint16_t server_port, Mode mode);
  in_addr GetDestination() const { return destination_; }

  // Each sends one call and waits for nothing.
  RpcStatus CallInfoRequest(RpcCall& call) { return Post(ConfigProcedure::kInfoRequest, call); }
  RpcStatus CallInfoReply(RpcCall& call) { return Post(ConfigProcedure::kInfoReply, call); }
  RpcStatus CallInfoQuery(RpcCall& call) { return Post(ConfigProcedure::kInfoQuery, call); }
  RpcStatus CallInfo(RpcCall& call) { return Post(ConfigProcedure::kInfo, call); }

 private:
  RpcStatus Post(ConfigProcedure procedure, RpcCall& call);
  in_addr GetServerAddress(uint32_t, uint32_t) override { return destination_; }

  in_addr destination_;
};

// Hands each procedure to its handler. It never transmits, not even an error reply.
class ConfigRpcServer : public CRtxRpcServer {
 protected:
  ~ConfigRpcServer() = default;

  virtual void OnConfigInfoRequest(RpcReader& arguments) = 0;
  virtual void OnConfigInfoReply(RpcReader& arguments) = 0;
  virtual void OnConfigInfoQuery(RpcReader& arguments) = 0;
  virtual void OnConfigInfo(RpcReader& arguments) = 0;

 private:
  void Send(std::span<const uint8_t>, const sockaddr&) final {}
  bool Dispatch(uint32_t xid, uint32_t procedure, RpcReader& arguments,
                const sockaddr& sender) final;
};

}  // namespace zor
