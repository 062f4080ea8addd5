// The base of every UDP RPC client: sends a call to the server that the subclass names
// and, if asked, waits for the matching reply. One caller at a time.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "net/address.h"
#include "net/udp.h"
#include "services/rpc/rpc_message.h"

namespace zor {

enum class RpcStatus {
  kSuccess = 0,
  kTimeout = 1,
  kProgramUnavailable = 2,
  kVersionUnavailable = 3,
  kProcedureUnavailable = 4,
  kInvalidArguments = 5,
  kSystemError = 6,  // Also: the call was not sent.
  kRpcVersionUnavailable = 7,
  kAuthenticationError = 8,
};

// Where a call leaves its answer. Not to be copied: `results` points into `buffer`.
struct RpcReply {
  RpcReply() = default;
  RpcReply(const RpcReply&) = delete;

  RpcReader results;  // Empty unless the call succeeded.
  sockaddr sender{};
  std::array<uint8_t, kRpcMaxBytes> buffer;
};

class CRtxRpcClient {
 public:
  static constexpr size_t HeaderSize = kRpcCallHeaderWords;
  static constexpr int kUnbound = -1;

  // Opens the endpoint, bound to `local_port` on network unit `unit` when both are given.
  // Failures are reported on the console.
  void Open(uint16_t server_port, int local_port = kUnbound, int unit = kUnbound);

  // Sends `call` to the server that the selectors `a` and `b` name. Without `reply` the
  // call is one-way and succeeds once sent.
  RpcStatus Call(uint32_t a, uint32_t b, uint32_t procedure, RpcCall& call,
                 RpcReply* reply = nullptr);

  static const char* StatusText(RpcStatus status);

 protected:
  ~CRtxRpcClient() = default;

  // Sends to GetServerAddress(a, b); warns and returns false if that fails.
  virtual bool Send(uint32_t a, uint32_t b, std::span<const uint8_t> datagram);
  // Returns the size of the next datagram, or 0 after `timeout`.
  virtual size_t Receive(std::span<uint8_t> buffer, sockaddr& sender,
                         std::chrono::milliseconds timeout);
  // The server's address; the selectors mean what the subclass likes.
  virtual in_addr GetServerAddress(uint32_t a, uint32_t b) = 0;
  // Prints on the console when `enable` is set.
  virtual void Log(bool enable, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // For subclasses that bind the endpoint or set its options themselves after Open.
  udp_socket_t& endpoint() { return endpoint_; }
  uint16_t server_port() const { return server_port_; }

 private:
  uint32_t next_xid_ = 0;
  udp_socket_t endpoint_{};
  uint16_t server_port_ = 0;
};

}  // namespace zor
