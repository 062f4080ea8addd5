// SWITCH_SERV: the RPC service through which devices on the frame's network ask the controller
// what its Ethernet switches know of the cards.
#pragma once

#include <cstdint>

#include "services/rpc/rpc_server.h"

namespace zor {

enum SwitchProcedure : uint32_t {
  SWITCHPROC_NULL = 0,
  // How many bytes to compare and a MAC address in two words, least significant byte first.
  // Answers the address of the card behind which it was learned, or -1.
  SWITCHPROC_LOOKUP_SLOT = 1,
  // A count and as many card addresses. Answers the count and how often each lost its link.
  SWITCHPROC_GET_DCOUNT = 2,
};

class CSwitchServer final : public CRtxRpcServer {
 public:
  static constexpr uint32_t kProgram = 0x2000000a;
  static constexpr uint32_t kVersion = 1;
  static constexpr uint16_t kPort = 17747;

  // Starts the server's thread. Needs the network and the switches.
  void Init(int priority);

 private:
  bool Dispatch(uint32_t xid, uint32_t procedure, RpcReader& arguments,
                const sockaddr& sender) override;
  static bool Null() { return true; }
  // Each appends its results to `reply`, or returns false for unsound arguments.
  static bool LookupSlot(RpcReader& arguments, RpcMessage& reply);
  static bool GetDCount(RpcReader& arguments, RpcMessage& reply);
};

CSwitchServer& GetSwitchServer();

}  // namespace zor
