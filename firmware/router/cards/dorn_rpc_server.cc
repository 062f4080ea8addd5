#include "router/cards/dorn_rpc_server.h"

#include "router/link/dorn_packet.h"
#include "services/network_settings.h"

namespace zor {
namespace {

constexpr int kServerPriority = 17;
constexpr size_t kServerStack = 32768;

}  // namespace

void CDornRpcServer::Init(uint32_t own_address) {
  own_address_ = own_address;
  CRtxRpcServer::Init("DORN_RPC_SERVER", GetInterfaceIp(kCardNetworkUnit), kDornRpcServerPort,
                      kServerPriority, kServerStack);
}

bool CDornRpcServer::Dispatch(uint32_t xid, uint32_t procedure, RpcReader& arguments,
                              const sockaddr& sender) {
  RpcMessage reply;
  SuccessReply(reply);
  switch (Serve(DornProcedure{procedure}, arguments, reply)) {
    case Outcome::kAnswer:
      SendReply(xid, reply, sender);
      break;
    case Outcome::kGarbage:
      SendError(xid, sender, RpcAcceptStatus::kGarbageArgs);
      break;
    case Outcome::kUnknown:
      SendError(xid, sender, RpcAcceptStatus::kProcUnavail);
      break;
    case Outcome::kSilence:
      break;
  }
  return true;
}

CDornRpcServer::Outcome CDornRpcServer::Serve(DornProcedure procedure, RpcReader& arguments,
                                              RpcMessage& reply) {
  using enum DornProcedure;
  switch (procedure) {
    case kNull:
      return Outcome::kAnswer;
    case kStatus:
    case kCheckCard:
      return ServeQuery(procedure == kStatus, arguments, reply);
    case kSetXpt:
    case kSetXpts:
      return ServeXpts(procedure == kSetXpts, arguments);
    case kWriteRegister:
    case kWriteRegisters:
      return ServeWrite(procedure == kWriteRegisters, arguments);
    case kReadRegister:
    case kReadRegisters:
      return ServeRead(procedure == kReadRegisters, arguments, reply);
    case kAssignCardAddress:
      return ServeAssign(arguments);
    default:
      return Outcome::kUnknown;
  }
}

CDornRpcServer::Outcome CDornRpcServer::ServeQuery(bool status, RpcReader& arguments,
                                                   RpcMessage& reply) {
  const uint32_t frame = arguments.Word();
  if (arguments.Word() != own_address_) return Outcome::kSilence;
  if (status) {
    reply.Put(frame, own_address_, GetStatus(frame));
    return Outcome::kAnswer;
  }
  const uint16_t value = arguments.Low16();
  if (!arguments.ok()) return Outcome::kGarbage;
  reply.Put(CheckCard(frame, value));
  return Outcome::kAnswer;
}

CDornRpcServer::Outcome CDornRpcServer::ServeXpts(bool list, RpcReader& arguments) {
  const uint32_t frame = arguments.Word();
  const uint32_t card = arguments.Word();
  const uint32_t third = arguments.Word();
  if (!list) {
    const uint16_t dest = arguments.Low16();
    const uint16_t source = arguments.Low16();
    if (arguments.ok()) SetXpt(frame, card, third, dest, source);
    return Outcome::kSilence;
  }

  const uint32_t count = arguments.Word();
  const uint32_t bytes = arguments.Word();
  if (!arguments.ok() || !arguments.Require(count) || bytes != count * kDornRpcXptBytes) {
    return Outcome::kGarbage;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t pair = arguments.Word();
    SetXpt(frame, card, third, pair >> 16, pair & 0xffff);
  }
  return Outcome::kSilence;
}

CDornRpcServer::Outcome CDornRpcServer::ServeWrite(bool list, RpcReader& arguments) {
  const uint32_t frame = arguments.Word();
  const uint32_t card = arguments.Word();
  if (card != own_address_ && card != kDornAllCards) return Outcome::kSilence;
  const uint16_t type = arguments.Low16();
  const uint16_t index = arguments.Low16();

  if (list) {
    const uint32_t count = arguments.Word();
    const uint32_t bytes = arguments.Word();
    if (!arguments.ok() || !arguments.Require(count / 2 + count % 2) ||
        bytes != count * kDornRpcRegisterBytes) {
      return Outcome::kGarbage;
    }
    for (uint32_t i = 0; i < count; i += 2) {
      const uint32_t pair = arguments.Word();
      WriteRegister(frame, type, index + i, pair >> 16);
      if (i + 1 < count) WriteRegister(frame, type, index + i + 1, pair & 0xffff);
    }
  } else {
    const uint16_t value = arguments.Low16();
    if (!arguments.ok()) return Outcome::kGarbage;
    WriteRegister(frame, type, index, value);
  }
  return card == kDornAllCards ? Outcome::kSilence : Outcome::kAnswer;
}

CDornRpcServer::Outcome CDornRpcServer::ServeRead(bool list, RpcReader& arguments,
                                                  RpcMessage& reply) {
  const uint32_t frame = arguments.Word();
  if (arguments.Word() != own_address_) return Outcome::kSilence;
  const uint16_t type = arguments.Low16();
  const uint16_t index = arguments.Low16();
  const uint32_t count = list ? arguments.Word() : 1;
  // One word of the reply is the byte count; the others hold two values each.
  if (!arguments.ok() || count > 2 * (reply.room() - 1)) return Outcome::kGarbage;

  if (!list) {
    reply.Put(ReadRegister(frame, type, index));
    return Outcome::kAnswer;
  }
  reply.Put(count * kDornRpcRegisterBytes);
  for (uint32_t i = 0; i < count; i += 2) {
    const uint16_t high = ReadRegister(frame, type, index + i);
    reply.PutPair(high, i + 1 < count ? ReadRegister(frame, type, index + i + 1) : 0);
  }
  return Outcome::kAnswer;
}

CDornRpcServer::Outcome CDornRpcServer::ServeAssign(RpcReader& arguments) {
  const uint32_t card = arguments.Word();
  CardMacAddress mac;
  for (uint8_t& byte : mac) byte = static_cast<uint8_t>(arguments.Word());
  if (arguments.ok()) AssignCardAddress(card, mac);
  return Outcome::kSilence;
}

}  // namespace zor
