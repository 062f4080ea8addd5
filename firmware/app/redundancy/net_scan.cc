#include "app/redundancy/net_scan.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "app/redundancy/presence.h"
#include "app/redundancy/redundancy.h"
#include "app/redundancy/rpc_tunnel.h"
#include "board/run_state.h"
#include "kernel/console.h"
#include "kernel/mutex.h"
#include "kernel/time.h"
#include "kernel/trace.h"
#include "router/cards/dorn_rpc_client.h"

namespace zor {
namespace {

constexpr uint16_t kScanPort = 17760;
constexpr uint32_t kPeerLifetimeMs = 5000;
constexpr int kPassesBeforeDeciding = 10;

// The bits of an identity.
constexpr uint32_t kPartnerBit = 0x1;
constexpr uint32_t kFrameBit = 0x2;

// How a frame's cards are reached, and the trace line that says why.
struct Reach {
  bool via_proxy;
  const char* text;
};

class NetScan final : public PresenceService {
 public:
  void Start(uint32_t identity, CDornRpcClient& card_client) {
    identity_ = identity;
    card_client_ = &card_client;
    PresenceService::Start(0, kScanPort, "NET_SCAN_SVR", "NET_SCAN");
  }

  void Print() {
    MutexLock lock(mutex_);
    printf("Net scan results (this FC 0x%x):\n", identity_);
    for (size_t i = 0; i < peers_.size(); ++i) {
      if (!peers_[i]) continue;
      printf("%d: FC 0x%x - IP %s (In-control = %s)\n", static_cast<int>(i), peers_[i]->identity,
             inet_ntoa(peers_[i]->address).c_str(), peers_[i]->in_control ? "True" : "False");
    }
    printf("\nRemote FC is alive = %s\n", GetHwControl().IsRemoteAlive() ? "True" : "False");
  }

 private:
  struct Peer {
    uint32_t identity;
    bool in_control;
    in_addr address;
    uint32_t heard_at;
  };
  using Entry = std::optional<Peer>;

  void OnAnnouncement(RpcReader& arguments, in_addr sender) override {
    const Peer peer = {arguments.Word(), arguments.Word() != 0, sender, tb_msec()};
    if (!arguments.ok()) return;
    MutexLock lock(mutex_);
    ForgetSilentPeers();
    PlaceFor(peer.identity) = peer;
  }

  void Poll() override {
    Announce(RpcCall(identity_, IsInControl()));
    const bool partner_alive = GetHwControl().IsRemoteAlive();
    MutexLock lock(mutex_);
    ForgetSilentPeers();
    if (passes_ < kPassesBeforeDeciding) {
      ++passes_;
      return;
    }
    if (Changes(local_via_proxy_, LocalReach(partner_alive))) {
      card_client_->RelayOwnFrame(*local_via_proxy_);
    }
    if (Changes(remote_via_proxy_, RemoteReach(partner_alive))) {
      card_client_->RelayOtherFrame(*remote_via_proxy_);
    }
  }

  Reach LocalReach(bool partner_alive) {
    if (!partner_alive) return {false, "Local B-NET direct [3]"};
    if (Find(identity_ ^ kPartnerBit) != nullptr) return {false, "Local B-NET direct [2]"};
    if (IsInControl()) return {false, "Local B-NET direct [1]"};
    return {true, "Local B-NET via proxy [1]"};
  }

  Reach RemoteReach(bool partner_alive) {
    if (!partner_alive) return {false, "Alternate route not available, remote B-NET now direct"};
    for (const uint32_t other : {identity_ ^ kFrameBit, identity_ ^ kFrameBit ^ kPartnerBit}) {
      const Entry* entry = Find(other);
      if (entry != nullptr && (*entry)->in_control) return {false, "Remote B-NET direct"};
    }
    return {true, "Remote B-NET via proxy [1]"};
  }

  static bool Changes(std::optional<bool>& via_proxy, Reach reach) {
    if (std::exchange(via_proxy, reach.via_proxy) == reach.via_proxy) return false;
    tracePrintf(kTraceEthernetPort, "NET: %s\n", reach.text);
    return true;
  }

  Entry* Find(uint32_t identity) {
    const auto entry = std::ranges::find_if(
        peers_, [identity](const Entry& e) { return e && e->identity == identity; });
    return entry != peers_.end() ? &*entry : nullptr;
  }

  Entry& PlaceFor(uint32_t identity) {
    if (Entry* known = Find(identity)) return *known;
    for (Entry& entry : peers_) {
      if (!entry) return entry;
    }
    return peers_[std::exchange(next_replaced_, (next_replaced_ + 1) % peers_.size())];
  }

  void ForgetSilentPeers() {
    for (Entry& entry : peers_) {
      if (entry && tb_msec() - entry->heard_at > kPeerLifetimeMs) entry.reset();
    }
  }

  uint32_t identity_ = 0;
  CDornRpcClient* card_client_ = nullptr;
  int passes_ = 0;
  std::optional<bool> local_via_proxy_;
  std::optional<bool> remote_via_proxy_;

  kthread_mutex_t mutex_;  // Guards the rest.
  std::array<Entry, 4> peers_;
  size_t next_replaced_ = 0;
};

NetScan scan;
CRPCTunnel tunnel;

}  // namespace

void StartNetScan(uint32_t identity, CDornRpcClient& card_client) {
  scan.Start(identity, card_client);
  tunnel.Init();
}

void PrintNetScan() { scan.Print(); }

}  // namespace zor
