// The base of every UDP RPC service: receives calls in a thread of its own, checks their
// headers and hands them to the subclass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kernel/thread.h"
#include "net/address.h"
#include "net/udp.h"
#include "services/rpc/rpc_message.h"

namespace zor {

class CRtxRpcServer {
 public:
  // Binds to `server_addr` and starts the receive thread `name`. False if the endpoint
  // cannot be had, which is reported on the console.
  bool init_sockaddr(const char* name, uint32_t program, uint32_t lowest_version,
                     uint32_t highest_version, const sockaddr* server_addr, int priority,
                     size_t stack_size);
  // The same for the frame controllers' own program. An address that no unit has, such
  // as 0.0.0.1, takes broadcasts only.
  bool Init(const char* name, in_addr address, uint16_t port, int priority, size_t stack_size);

  // Checks one datagram and dispatches it; a bad header gets its error reply here.
  // Returns the result of Dispatch, or false. For servers that receive by themselves.
  bool HandleDatagram(const sockaddr& sender, std::span<const uint8_t> datagram);

  // Start `reply` afresh with a reply header, after which results may be Put. They
  // return the header's word count.
  size_t SuccessReply(RpcMessage& reply) const;
  size_t ErrorReply(RpcMessage& reply, RpcAcceptStatus status) const;
  // Sends `reply` as the answer to call `xid`; SYSTEM_ERR if its results overflowed.
  void SendReply(uint32_t xid, RpcMessage& reply, const sockaddr& to);

  // Whole replies in one step: success with the given result words, or an error.
  template <typename... Words>
  void SendResults(uint32_t xid, const sockaddr& to, Words... results) {
    RpcMessage reply;
    SuccessReply(reply);
    reply.Put(results...);
    SendReply(xid, reply, to);
  }
  void SendError(uint32_t xid, const sockaddr& to, RpcAcceptStatus status);

 protected:
  ~CRtxRpcServer() = default;

  virtual void Send(std::span<const uint8_t> datagram, const sockaddr& to);
  // Serves one call, in the receive thread; returns whether the procedure is known.
  // Nothing is sent unless the subclass sends it. Test arguments.ok() before acting.
  virtual bool Dispatch(uint32_t xid, uint32_t procedure, RpcReader& arguments,
                        const sockaddr& sender) = 0;
  // Prints on the console when `enable` is set.
  virtual void Log(bool enable, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Where Dispatch passes procedures it does not know; on false it answers PROC_UNAVAIL.
  virtual bool DefaultProcedure(uint32_t xid, uint32_t procedure, RpcReader& arguments,
                                const sockaddr& sender);

  // Sets which calls HandleDatagram accepts, for servers that never call Init.
  void SetProgram(uint32_t program, uint32_t lowest_version, uint32_t highest_version);

 private:
  [[noreturn]] void ReceiveLoop();

  uint32_t program_ = 0;
  uint32_t lowest_version_ = 0;
  uint32_t highest_version_ = 0;
  udp_socket_t endpoint_{};
  kthread_t thread_{};
};

}  // namespace zor
