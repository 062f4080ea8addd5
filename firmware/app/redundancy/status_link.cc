/*
 * Carries the arbiter's messages over one-way RPC. The client sends to the peer address that init
 * looked up, and the server hands each call with its sender's address to the listener, on the
 * server's thread.
 */
#include "app/redundancy/status_link.h"

#include "base/assert.h"
#include "kernel/console.h"
#include "services/network_settings.h"

namespace zor {
namespace {

constexpr uint16_t kClientPort = 17664;
constexpr int kServerPriority = 17;
constexpr size_t kServerStackSize = 0x8000;

}  // namespace

void CStatusClient::init() {
  printf("CStatusClient::init on %d \n", kPeerLinkUnit);
  peer_ = GetOtherFcAddress();
  Open(kPeerStatusPort, kClientPort, kPeerLinkUnit);
}

void CStatusClient::SendStatus(uint64_t identity, uint32_t status, uint32_t sc_count) {
  // The identity 0x0000001122334455 travels as 0x00000011 and then 0x22334455.
  Post(RPC_PROC_FC_STATUS, RpcCall(identity >> 32, identity, status, sc_count));
}

void CStatusClient::RequestReleaseControl(uint64_t identity) {
  Post(RPC_PROC_FC_RELEASE_CONTROL, RpcCall(identity >> 32, identity));
}

void CStatusClient::Post(StatusProcedure procedure, RpcCall call) {
  if (!peer_.IsAny()) Call(0, 0, procedure, call);
}

void CStatusServer::Init(IRpcListener* pListener, int unit, uint16_t port) {
  ZOR_ASSERT(pListener);
  // Must be set before the server thread starts, because Dispatch uses the pointer unchecked.
  listener_ = pListener;
  printf("CStatusServer::init on %d\n", unit);
  CRtxRpcServer::Init("StatusServer", GetInterfaceIp(unit), port, kServerPriority,
                      kServerStackSize);
}

bool CStatusServer::Dispatch(uint32_t, uint32_t procedure, RpcReader& arguments,
                             const sockaddr& sender) {
  // Procedure numbers are not filtered here, so the listener has to sort out those it does not
  // know.
  listener_->OnRpc(procedure, arguments, sender.address);
  return true;
}

}  // namespace zor
