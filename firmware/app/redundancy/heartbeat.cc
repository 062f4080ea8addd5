#include "app/redundancy/heartbeat.h"

#include <atomic>

#include "app/redundancy/presence.h"
#include "app/redundancy/status_link.h"
#include "kernel/time.h"
#include "kernel/trace.h"
#include "router/control/control_state.h"
#include "services/log/fc_logger.h"
#include "services/network_settings.h"

namespace zor {
namespace {

constexpr uint32_t kTakeControlPeriodMs = 5000;

class Heartbeat final : public PresenceService {
 public:
  void Start(uint32_t identity) {
    identity_ = identity;
    last_heard_ = tb_msec();
    PresenceService::Start(kPeerLinkUnit, kPeerStatusPort, "HB_SERV", "HB_POLL");
  }

 private:
  void OnAnnouncement(RpcReader& arguments, in_addr) override {
    if (arguments.Word() == identity_ || !arguments.ok()) return;
    last_heard_ = tb_msec();
    tracePrintf(kTraceFcRedundancy, "FC_RED: Remote comms received\n");
  }

  void Poll() override {
    if (!isRedundancyStarted()) {
      last_heard_ = tb_msec();
      return;
    }
    Announce(RpcCall(identity_));
    const uint32_t heard = last_heard_;
    if (tb_msec() - heard < kTakeControlPeriodMs) return;
    last_heard_ = tb_msec();
    if (IsAutoFailoverEnabled() && RequestTakeControl()) {
      static constexpr char kSilence[] = "FC_RED: No inter FC activity for take control period!\n";
      GetLogger().Print(kSilence);
      tracePrintf(kTraceFcRedundancy, kSilence);
    }
  }

  uint32_t identity_ = 0;
  std::atomic<uint32_t> last_heard_ = 0;
};

Heartbeat heartbeat;

}  // namespace

void StartHeartbeat(uint32_t identity) { heartbeat.Start(identity); }

}  // namespace zor
