// The configuration agreement: tells the other controllers which configurations this one holds,
// collects their answers and decides whether the pending one may become active.
// Every function may be called from any thread once Init has returned.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/mutex.h"
#include "kernel/thread.h"
#include "net/udp.h"
#include "router/config/config_peers.h"
#include "router/config/config_rpc.h"

namespace zor {

class CZORConfigServer final : public ConfigRpcServer {
 public:
  // One network over which the agreement runs. It is left out if it has no client.
  struct Network {
    ConfigRpcClient* client = nullptr;
    int unit = 0;
    uint16_t port = 0;
  };

  // Starts a receive thread for each network; the first is required. `own` is this controller's
  // place. With `multicast`, each socket joins its unit's group.
  void Init(ConfigPeers::Position own, const Network& b, const Network& c, bool multicast);

  // Forgets everything, this controller's own information included.
  void ClearPeers();
  void SetOwnInfo(const ConfigIdentity& identity);
  Agreement CanActiveConfig();
  void PrintPeers();

  void SendConfigInfo();
  // Both forget the peers and ask anew. Only the query also tells and learns positions.
  void SendConfigInfoQuery();
  void SendConfigInfoRequest();

 private:
  using Procedure = RpcStatus (ConfigRpcClient::*)(RpcCall&);

  struct Listener {
    [[noreturn]] void ReceiveThread();

    CZORConfigServer* server = nullptr;
    ConfigRpcClient* client = nullptr;
    udp_socket_t endpoint{};
    kthread_t thread{};
  };

  void OnConfigInfoRequest(RpcReader& arguments) override;
  void OnConfigInfoReply(RpcReader& arguments) override;
  void OnConfigInfoQuery(RpcReader& arguments) override;
  void OnConfigInfo(RpcReader& arguments) override;

  // False if the socket could not even be created.
  bool Listen(Listener& listener, const Network& network, bool multicast, const char* name);
  // Whether a message has `words` words and a sound sender list that leaves this controller out.
  bool Accepts(RpcReader arguments, size_t words) const;
  ConfigIdentity OwnIdentity();
  void ForgetPeers();
  // Appends the sender list and sends through every client. `what` names the call if that fails.
  void SendToAll(Procedure procedure, RpcCall& call, const char* what);

  ConfigPeers::Position position_{};
  ConfigPeers::Mac mac_{};
  kthread_mutex_t mutex_;       // Guards peers_.
  kthread_mutex_t send_mutex_;  // A client serves one caller at a time.
  ConfigPeers peers_;
  std::array<Listener, 2> listeners_;
};

}  // namespace zor
