// The messages of the redundancy arbiter: one-way RPCs between the two controllers of a frame, and
// heartbeats from system controllers.
#pragma once

#include <cstdint>

#include "net/address.h"
#include "services/rpc/rpc_client.h"
#include "services/rpc/rpc_server.h"

namespace zor {

// Each message starts with its sender's 64-bit identity, high word first.
enum StatusProcedure : uint32_t {
  RPC_PROC_FC_STATUS = 85,  // Then the status word and, optionally, the system-controller count.
  RPC_PROC_FC_RELEASE_CONTROL = 86,
  RPC_PROC_CONTROLLER_HEARTBEAT = 87,  // Then the system controller's status word.
};

inline constexpr uint32_t kStatusInControl = 0x1;  // In a status word.
inline constexpr uint16_t kPeerStatusPort = 17753;

class IRpcListener {
 public:
  virtual void OnRpc(uint32_t procedure, RpcReader& arguments, in_addr sender) = 0;

 protected:
  ~IRpcListener() = default;
};

// Sends to the other controller, or nowhere if it has no address. Nothing tells of a loss.
class CStatusClient final : public CRtxRpcClient {
 public:
  void init();
  in_addr peer() const { return peer_; }

  void SendStatus(uint64_t identity, uint32_t status, uint32_t sc_count);
  void RequestReleaseControl(uint64_t identity);

 private:
  in_addr GetServerAddress(uint32_t, uint32_t) override { return peer_; }
  void Post(StatusProcedure procedure, RpcCall call);

  in_addr peer_;
};

// A thread "StatusServer" that hands every call on one port to a listener.
class CStatusServer final : public CRtxRpcServer {
 public:
  void Init(IRpcListener* pListener, int unit, uint16_t port);

 private:
  bool Dispatch(uint32_t xid, uint32_t procedure, RpcReader& arguments,
                const sockaddr& sender) override;

  IRpcListener* listener_ = nullptr;
};

}  // namespace zor
