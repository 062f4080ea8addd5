// The far end of the RPC tunnel. While this controller is in control it passes its partner's card
// RPCs (router/control/rpc_tunnel_client.h) on to the cards, and their answers back.
#pragma once

#include <optional>

#include "kernel/mutex.h"
#include "kernel/thread.h"
#include "net/udp.h"

namespace zor {

class CRPCTunnel {
 public:
  // Starts the threads "RPC_TUNNELB" and "RPC_TUNNELP". Failures are reported on the console.
  void Init();

 private:
  [[noreturn]] void RelayCalls();
  [[noreturn]] void RelayAnswers();

  udp_socket_t partner_socket_{};
  udp_socket_t card_socket_{};
  kthread_t call_thread_{};
  kthread_t answer_thread_{};

  kthread_mutex_t mutex_;
  std::optional<sockaddr> requester_;  // Who called last. Under the mutex.
};

}  // namespace zor
