#include "services/rpc/rpc_client.h"

#include <cstdarg>
#include <iterator>
#include <optional>

#include "kernel/console.h"
#include "kernel/rationed_print.h"
#include "kernel/timer.h"
#include "services/network_settings.h"

namespace zor {
namespace {

// Procedure 1 polls for a card that may not be there.
constexpr uint32_t kStatusProcedure = 1;
constexpr std::chrono::milliseconds kStatusTimeout{20};
constexpr std::chrono::milliseconds kCallTimeout{250};

// The outcome that the rest of a reply reports; nothing if it is malformed.
std::optional<RpcStatus> ReadOutcome(RpcReplyStatus status, RpcReader& reader) {
  static constexpr RpcStatus kAccepted[] = {RpcStatus::kSuccess,
                                            RpcStatus::kProgramUnavailable,
                                            RpcStatus::kVersionUnavailable,
                                            RpcStatus::kProcedureUnavailable,
                                            RpcStatus::kInvalidArguments,
                                            RpcStatus::kSystemError};
  static constexpr RpcStatus kDenied[] = {RpcStatus::kRpcVersionUnavailable,
                                          RpcStatus::kAuthenticationError};
  std::span<const RpcStatus> outcomes;
  if (status == RpcReplyStatus::kAccepted) {
    SkipRpcAuthentication(reader);
    outcomes = kAccepted;
  } else if (status == RpcReplyStatus::kDenied) {
    outcomes = kDenied;
  }
  const uint32_t code = reader.Word();
  if (!reader.ok() || code >= outcomes.size()) return std::nullopt;
  return outcomes[code];
}

}  // namespace

void CRtxRpcClient::Open(uint16_t server_port, int local_port, int unit) {
  if (const int error = udp_socket(&endpoint_)) {
    printf("CRtxRpcClient: udp_socket: error %d\n", error);
    return;
  }
  server_port_ = server_port;
  if (local_port != kUnbound && unit != kUnbound) {
    const sockaddr local{GetInterfaceIp(unit), static_cast<uint16_t>(local_port)};
    if (const int error = udp_bind(&endpoint_, local)) {
      printf("CRtxRpcClient: udp_bind: error %d\n", error);
    }
  }
  next_xid_ = 1;
}

RpcStatus CRtxRpcClient::Call(uint32_t a, uint32_t b, uint32_t procedure, RpcCall& call,
                              RpcReply* reply) {
  const uint32_t xid = next_xid_++;
  if (reply != nullptr) reply->results = {};
  RpcCallHeader{xid, RpcMessageType::kCall, kRpcVersion, kRpcProgram, kRpcProgramVersion, procedure}
      .Write(call);
  if (!call.ok() || !Send(a, b, call.bytes())) return RpcStatus::kSystemError;
  if (reply == nullptr) return RpcStatus::kSuccess;

  const auto timeout = procedure == kStatusProcedure ? kStatusTimeout : kCallTimeout;
  sockaddr sender;
  while (const size_t size = Receive(reply->buffer, sender, timeout)) {
    RpcReader reader(std::span(reply->buffer).first(size));
    const RpcReplyHeader header = RpcReplyHeader::Read(reader);
    if (!reader.ok() || header.xid != xid || header.type != RpcMessageType::kReply) continue;
    reply->sender = sender;
    const std::optional<RpcStatus> outcome = ReadOutcome(header.status, reader);
    if (outcome == RpcStatus::kSuccess) reply->results = reader;
    if (outcome) return *outcome;
  }
  return RpcStatus::kTimeout;
}

const char* CRtxRpcClient::StatusText(RpcStatus status) {
  static constexpr const char* kTexts[] = {
      "okay",
      "timeout",
      "program not available",
      "program version not available",
      "procedure not available",
      "invalid arguments",
      "system error",
      "rpc version not available",
      "authentication error",
  };
  const auto index = static_cast<size_t>(status);
  return index < std::size(kTexts) ? kTexts[index] : "unknown error";
}

bool CRtxRpcClient::Send(uint32_t a, uint32_t b, std::span<const uint8_t> datagram) {
  const in_addr server = GetServerAddress(a, b);
  if (udp_sendto(&endpoint_, datagram, {server, server_port_}) >= std::ssize(datagram)) return true;
  rationed_printf("Warning: Send to %s failed\n", inet_ntoa(server).c_str());
  return false;
}

size_t CRtxRpcClient::Receive(std::span<uint8_t> buffer, sockaddr& sender,
                              std::chrono::milliseconds timeout) {
  if (sema_wait_for(*udp_recv_begin(&endpoint_), timeout, "procure_one")) {
    return udp_recvfrom(&endpoint_, buffer, &sender);
  }
  udp_recv_cancel(&endpoint_);
  return 0;
}

void CRtxRpcClient::Log(bool enable, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  if (enable) vprintf(format, arguments);
  va_end(arguments);
}

}  // namespace zor
