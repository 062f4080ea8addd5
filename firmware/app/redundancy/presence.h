// The one-way call by which the heartbeat and the network scan announce a controller.
#pragma once

#include <cstdint>

#include "net/address.h"
#include "services/rpc/rpc_client.h"
#include "services/rpc/rpc_server.h"

namespace zor {

// Broadcasts announcements on one network and receives those of the others, and its own.
class PresenceService : private CRtxRpcServer {
 protected:
  ~PresenceService() = default;

  // Starts the thread `server_name`, which calls OnAnnouncement, and the thread `poll_name`,
  // which calls Poll once a second.
  void Start(int unit, uint16_t port, const char* server_name, const char* poll_name);
  void Announce(RpcCall call);

  virtual void OnAnnouncement(RpcReader& arguments, in_addr sender) = 0;
  virtual void Poll() = 0;

 private:
  class Client final : public CRtxRpcClient {
   public:
    in_addr broadcast;

   private:
    in_addr GetServerAddress(uint32_t, uint32_t) override { return broadcast; }
  };

  bool Dispatch(uint32_t xid, uint32_t procedure, RpcReader& arguments,
                const sockaddr& sender) final;
  [[noreturn]] void PollThread();

  Client client_;
  kthread_t poll_thread_{};
};

}  // namespace zor
