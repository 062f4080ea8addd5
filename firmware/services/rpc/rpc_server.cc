#include "services/rpc/rpc_server.h"

#include <array>
#include <cstdarg>

#include "base/assert.h"
#include "kernel/console.h"

namespace zor {
namespace {

constexpr uint32_t kNoAuthentication = 0;

}  // namespace

bool CRtxRpcServer::init_sockaddr(const char* name, uint32_t program, uint32_t lowest_version,
                                  uint32_t highest_version, const sockaddr* server_addr,
                                  int priority, size_t stack_size) {
  ZOR_ASSERT_AS(server_addr != nullptr, "server_addr != NULL && server_len > 0");
  SetProgram(program, lowest_version, highest_version);
  if (const int error = udp_socket(&endpoint_)) {
    printf("CRtxRpcServer: udp_socket: error %d\n", error);
    return false;
  }
  if (const int error = udp_bind(&endpoint_, *server_addr)) {
    printf("CRtxRpcServer: udp_bind: error %d\n", error);
    udp_close(&endpoint_);
    return false;
  }
  kthread_spawn<&CRtxRpcServer::ReceiveLoop>(thread_, name, priority, this,
                                             static_cast<uint32_t>(stack_size));
  Log(true, "%s\n", name);
  return true;
}

bool CRtxRpcServer::Init(const char* name, in_addr address, uint16_t port, int priority,
                         size_t stack_size) {
  const sockaddr local{address, port};
  return init_sockaddr(name, kRpcProgram, kRpcProgramVersion, kRpcProgramVersion, &local, priority,
                       stack_size);
}

void CRtxRpcServer::SetProgram(uint32_t program, uint32_t lowest_version,
                               uint32_t highest_version) {
  program_ = program;
  lowest_version_ = lowest_version;
  highest_version_ = highest_version;
}

void CRtxRpcServer::ReceiveLoop() {
  std::array<uint8_t, kRpcMaxBytes> datagram;
  while (true) {
    sockaddr sender;
    const int size = udp_recv(&endpoint_, datagram, &sender);
    if (size > 0) HandleDatagram(sender, std::span(datagram).first(size));
  }
}

bool CRtxRpcServer::HandleDatagram(const sockaddr& sender, std::span<const uint8_t> datagram) {
  RpcReader reader(datagram);
  const RpcCallHeader call = RpcCallHeader::Read(reader);
  if (!reader.ok() || call.type != RpcMessageType::kCall) return false;
  SkipRpcAuthentication(reader);  // The credential,
  SkipRpcAuthentication(reader);  // and the verifier.

  if (call.rpc_version != kRpcVersion) {
    RpcMessage reply;
    RpcReplyHeader{call.xid, RpcMessageType::kReply, RpcReplyStatus::kDenied}.Write(reply);
    reply.Put(RpcRejectStatus::kRpcMismatch, kRpcVersion, kRpcVersion);
    SendReply(call.xid, reply, sender);
  } else if (call.program != program_) {
    SendError(call.xid, sender, RpcAcceptStatus::kProgUnavail);
  } else if (call.version < lowest_version_ || call.version > highest_version_) {
    SendError(call.xid, sender, RpcAcceptStatus::kProgMismatch);
  } else if (!reader.ok()) {
    SendError(call.xid, sender, RpcAcceptStatus::kGarbageArgs);
  } else {
    return Dispatch(call.xid, call.procedure, reader, sender);
  }
  return false;
}

size_t CRtxRpcServer::SuccessReply(RpcMessage& reply) const {
  return ErrorReply(reply, RpcAcceptStatus::kSuccess);
}

size_t CRtxRpcServer::ErrorReply(RpcMessage& reply, RpcAcceptStatus status) const {
  RpcReplyHeader{0, RpcMessageType::kReply, RpcReplyStatus::kAccepted}.Write(reply);
  reply.Put(kNoAuthentication, 0, status);
  if (status == RpcAcceptStatus::kProgMismatch) reply.Put(lowest_version_, highest_version_);
  return reply.words();
}

void CRtxRpcServer::SendReply(uint32_t xid, RpcMessage& reply, const sockaddr& to) {
  if (!reply.ok()) ErrorReply(reply, RpcAcceptStatus::kSystemErr);
  reply.Set(0, xid);
  Send(reply.bytes(), to);
}

void CRtxRpcServer::SendError(uint32_t xid, const sockaddr& to, RpcAcceptStatus status) {
  RpcMessage reply;
  ErrorReply(reply, status);
  SendReply(xid, reply, to);
}

void CRtxRpcServer::Send(std::span<const uint8_t> datagram, const sockaddr& to) {
  udp_sendto(&endpoint_, datagram, to);
}

void CRtxRpcServer::Log(bool enable, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  if (enable) vprintf(format, arguments);
  va_end(arguments);
}

bool CRtxRpcServer::DefaultProcedure(uint32_t, uint32_t, RpcReader&, const sockaddr&) {
  return false;
}

}  // namespace zor
