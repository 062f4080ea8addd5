/*
 * Runs a load, agree, swap cycle as a state machine on one thread. A load request fills the
 * pending bank, publishes its checksum through configServer and enters kAgreeing. There Tick, on
 * the interrupt thread, counts pulses, asks the peers and posts canActivate once they agree or
 * stay silent long enough. The thread then asks the router to swap and waits for activationDone,
 * and a new load request can break into either wait. The mutex covers the state and its counters,
 * the configuration lock the two banks.
 */
#include "router/config/config_manager.h"

#include <chrono>

#include "kernel/console.h"
#include "kernel/priority_floor.h"
#include "kernel/timer.h"
#include "router/entry_points.h"
#include "router/model/zor_router.h"
#include "router/router_locks.h"
#include "services/ftp/ftp_server.h"
#include "services/network_settings.h"

namespace zor {
namespace {

constexpr uint16_t kServerPort = 17764;
constexpr uint16_t kClientPort = 17765;

constexpr int kThreadPriority = 22;
constexpr size_t kThreadStackSize = 0x40000;
constexpr auto kStartPollPeriod = 10ms;

// In frame pulses. Without any answer the evaluations fall on pulses 50, 174, 298 and 422.
constexpr uint32_t kFirstPeriod = 50;
constexpr uint32_t kPeriodAfterMiss = 125;
constexpr uint32_t kMissesBeforeRequest = 2;
constexpr uint32_t kMissesBeforeActingAlone = 3;

CFrameConfigManager manager;

std::optional<uint16_t> IdentityOf(const CFrameConfig& bank) {
  return bank.IsValid() ? std::optional(bank.GetChecksum()) : std::nullopt;
}

// Semaphores count, so a post left over from an abandoned cycle would otherwise pass for progress
// in the next one.
void Drain(sema_t& semaphore) {
  while (sema_try_wait(semaphore)) {
  }
}

}  // namespace

CFrameConfigManager& GetConfigManager() { return manager; }

// Not pRouter: that is published only when the router has had its first configuration from here.
void StartConfigManager() { manager.Start(dornGetRouter()); }

void RequestConfigLoad() { manager.RequestLoad(); }

void CFrameConfigManager::Start(CZORRouter* target) {
  if (target == nullptr) {
    printf("Failed to create configManagerThread\n");
    return;
  }
  router = target;

  // The agreement addresses this controller itself, so each activates alone after the full wait.
  clientB.Open(kPeerLinkUnit, kClientPort, kServerPort, ConfigRpcClient::Mode::kOwnAddress);
  // Comes after Open because a receive thread may answer through the client as soon as it runs.
  configServer.Init({CZORRouter::ReadFcAddress(), static_cast<uint8_t>(router->GetLocalFrame())},
                    {&clientB, kPeerLinkUnit, kServerPort}, {}, false);

  kthread_spawn<&CFrameConfigManager::ThreadEntry>(thread, "CFG_MANAGER", kThreadPriority, this,
                                                   kThreadStackSize);
  ftp_reconfigure_hook.Set(RequestConfigLoad);
  started = true;
}

void CFrameConfigManager::RequestLoad() {
  while (!started) kthread_sleep_for(kStartPollPeriod);
  sema_post(loadRequest);
  sema_wait(loadDone, "procure");
}

// Only posts, since the caller holds the configuration lock that OnActivated has to take for
// itself.
void CFrameConfigManager::NotifyActivated() {
  if (started) sema_post(activationDone);
}

void CFrameConfigManager::ThreadEntry() {
  for (;;) {
    const State waiting_in = state;
    if (WaitForLoadRequest()) {
      OnLoad();
    } else if (waiting_in == State::kAgreeing) {
      OnActivate();
    } else {
      OnActivated();
    }
  }
}

bool CFrameConfigManager::WaitForLoadRequest() {
  sema_t* progress = nullptr;
  if (state == State::kAgreeing) progress = &canActivate;
  if (state == State::kActivating) progress = &activationDone;
  return procure_many({&loadRequest, progress}, nullptr, "procure_one") == 0;
}

// Counters change together with the state, so Tick never pairs a new state with old counts. A
// tickCount of 0 makes the next pulse in kAgreeing ask at once.
void CFrameConfigManager::Enter(State next) {
  UrgentMutexLock lock(mutex);
  state = next;
  misses = 0;
  tickCount = 0;
  period = kFirstPeriod;
}

// kLoading stops Tick from judging a bank that is being rewritten. ClearPeers also erases this
// controller's own entry, so PublishInfo must follow it, and must precede kAgreeing because
// CanActiveConfig needs the pending checksum.
void CFrameConfigManager::OnLoad() {
  Enter(State::kLoading);
  const bool loaded = LoadPending();
  configServer.ClearPeers();
  PublishInfo();
  Enter(loaded ? State::kAgreeing : State::kIdle);
  sema_post(loadDone);
}

bool CFrameConfigManager::LoadPending() {
  ConfigGuard lock;

  // Whatever was under way concerns the bank that is about to be overwritten. Under the lock the
  // router has either swapped already or will find its request gone.
  router->WithdrawConfigActivation();
  Drain(canActivate);
  Drain(activationDone);

  CFrameConfig& pending = router->GetPendingConfig();
  if (!LoadFrameConfig(semantics, kFrameConfigPath, pending)) return false;
  pending.ComputeChecksum();
  pending.SetValid(true);
  return true;
}

void CFrameConfigManager::OnActivate() {
  // Entered before the configuration lock is taken, so that the two locks are not nested.
  Enter(State::kActivating);
  ConfigGuard lock;
  router->RequestConfigActivation();
}

void CFrameConfigManager::OnActivated() {
  {
    ConfigGuard lock;
    router->GetPendingConfig().SetValid(false);  // The bank that was active until now.
  }
  PublishInfo();
  // Sent unasked: a peer whose pending checksum equals the one now active here may then activate
  // too.
  configServer.SendConfigInfo();
  Enter(State::kIdle);
}

void CFrameConfigManager::PublishInfo() {
  ConfigIdentity identity;
  {
    ConfigGuard lock;
    identity = {IdentityOf(router->GetActiveConfig()), IdentityOf(router->GetPendingConfig())};
  }
  configServer.SetOwnInfo(identity);
}

void CFrameConfigManager::Tick() {
  if (state != State::kAgreeing) return;
  MutexLock lock(mutex);
  // Checked again because the state may have changed while this thread waited for the mutex.
  if (state != State::kAgreeing) return;
  const bool asked = tickCount != 0;
  // Asking sets tickCount to 1 on pulse 1, so it reaches 50 on pulse 50. After a miss the period
  // of 125 leads to pulse 50 + 124 = 174.
  if (asked && ++tickCount != period) return;
  if (asked && EvaluateAgreement()) {
    // tickCount stays at period, so later pulses count past it and do not post again.
    sema_post(canActivate);
  } else {
    AskPeers();
  }
}

bool CFrameConfigManager::EvaluateAgreement() {
  const Agreement agreement = configServer.CanActiveConfig();
  // The fourth miss in a row permits acting alone; an answer of either kind starts the count
  // again.
  if (agreement == Agreement::kNoInformation) return ++misses > kMissesBeforeActingAlone;
  misses = 0;
  return agreement == Agreement::kMayActivate;
}

void CFrameConfigManager::AskPeers() {
  if (misses == kMissesBeforeRequest) {
    configServer.SendConfigInfoRequest();
  } else {
    configServer.SendConfigInfoQuery();
  }
  if (misses != 0) period = kPeriodAfterMiss;
  tickCount = 1;
}

}  // namespace zor
