// The server side of the cards' RPC service: takes calls apart and hands them to
// operations that do nothing until a subclass overrides them.
#pragma once

#include <cstdint>

#include "router/cards/card_owner.h"
#include "router/cards/dorn_rpc_protocol.h"
#include "services/rpc/rpc_server.h"

namespace zor {

class CDornRpcServer : public CRtxRpcServer {
 public:
  // Starts "DORN_RPC_SERVER", which answers to the card address `own_address`.
  void Init(uint32_t own_address);

 protected:
  ~CDornRpcServer() = default;

  bool Dispatch(uint32_t xid, uint32_t procedure, RpcReader& arguments,
                const sockaddr& sender) override;

  virtual uint32_t GetStatus(uint32_t /*frame*/) { return 0; }
  virtual void SetXpt(uint32_t /*frame*/, uint32_t /*card*/, uint32_t /*third*/, uint16_t /*dest*/,
                      uint16_t /*source*/) {}
  virtual uint16_t CheckCard(uint32_t /*frame*/, uint16_t /*value*/) { return 0; }
  virtual void WriteRegister(uint32_t /*frame*/, uint16_t /*type*/, uint16_t /*index*/,
                             uint16_t /*value*/) {}
  virtual uint16_t ReadRegister(uint32_t /*frame*/, uint16_t /*type*/, uint16_t /*index*/) {
    return 0;
  }
  virtual bool AssignCardAddress(uint32_t /*card*/, const CardMacAddress& /*mac*/) { return false; }

 private:
  enum class Outcome { kAnswer, kSilence, kGarbage, kUnknown };

  Outcome Serve(DornProcedure procedure, RpcReader& arguments, RpcMessage& reply);
  Outcome ServeXpts(bool list, RpcReader& arguments);
  Outcome ServeWrite(bool list, RpcReader& arguments);
  Outcome ServeRead(bool list, RpcReader& arguments, RpcMessage& reply);
  Outcome ServeQuery(bool status, RpcReader& arguments, RpcMessage& reply);
  Outcome ServeAssign(RpcReader& arguments);

  uint32_t own_address_ = 0;
};

}  // namespace zor
