// The datagrams by which the frame controllers of a system share their takes and route tables.
//
// All are one-way broadcasts on the peer network, which the sender hears too. Nothing is
// acknowledged or repeated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "router/dest_fifo.h"
#include "router/takes/route_decider.h"
#include "services/rpc/rpc_client.h"
#include "services/rpc/rpc_server.h"

namespace zor {

inline constexpr uint16_t kMultiMasterPort = 17750;
inline constexpr size_t kTakesPerCall = 288;
inline constexpr size_t kRoutesPerSubset = 576;

// Each call returns whether its datagram was sent.
class CZorRPCClient final : public CRtxRpcClient {
 public:
  void Open();

  // Takes of one level, to be executed in the frame that `counts` names.
  bool xptmtake(uint32_t id, const FrameCounts& counts, TLevelIdx level,
                std::span<const DestValue> takes);
  // This controller's frame counts; kNoFrameIndex leaves one out.
  bool refcheck(uint32_t id, const FrameCounts& counts);
  // Asks every peer for its route table.
  bool xptinterrogate(uint32_t id, const FrameCounts& counts);
  // Part of the answer: an even number of values of one level, from destination `first`.
  bool routetable(uint32_t id, const FrameCounts& counts, TSrcDest first, TLevelIdx level,
                  std::span<const uint16_t> values);

 private:
  in_addr GetServerAddress(uint32_t, uint32_t) override;
  bool Broadcast(uint32_t procedure, RpcCall& call);
};

// What the peers ask of this controller. Every number has been checked against its range.
class PeerCalls {
 public:
  virtual void xptmtake(uint32_t id, const FrameCounts& counts, TLevelIdx level,
                        std::span<const DestValue> takes) = 0;
  virtual void CheckReferences(uint32_t id, const FrameCounts& counts) = 0;
  virtual void SendRouteTable(uint32_t id, const FrameCounts& counts) = 0;
  // `counts` are those of the interrogation that it answers.
  virtual void ReceiveRouteTable(uint32_t id, const FrameCounts& counts, TSrcDest first,
                                 TLevelIdx level, std::span<const uint16_t> values) = 0;

 protected:
  ~PeerCalls() = default;
};

// Decodes one call and passes it to `receiver`, unless it is short or has a number out of range:
// then it is dropped whole. Returns whether the procedure is known.
bool DecodePeerCall(uint32_t procedure, RpcReader& arguments, PeerCalls& receiver);

// The thread "RPC_SERVER". It listens only to senders in the peer network's subnet.
class CZorMultiMasterServer final : public CRtxRpcServer {
 public:
  void Start(PeerCalls& receiver);

 private:
  bool Dispatch(uint32_t xid, uint32_t procedure, RpcReader& arguments,
                const sockaddr& sender) override;

  PeerCalls* receiver_ = nullptr;
};

}  // namespace zor
