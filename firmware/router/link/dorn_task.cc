/*
 * Runs the card-link thread, which holds back until redundancy has started and the startup sync is
 * over. Each pass then reads the in-control flag afresh and takes one poll step or one listen, so
 * a change of role needs no restart. The control hook works beside this loop and can cut a listen
 * short.
 */
#include "router/link/dorn_task.h"

#include "board/front_panel/leds.h"
#include "board/run_state.h"
#include "kernel/console.h"
#include "kernel/thread.h"
#include "kernel/timer.h"
#include "router/control/control_state.h"
#include "router/entry_points.h"
#include "router/link/dorn_link.h"
#include "router/model/zor_router.h"
#include "router/router_locks.h"
#include "services/log/fc_logger.h"

namespace zor {
namespace {

constexpr int kDornPriority = 18;
constexpr uint32_t kDornStack = 0x8000;
constexpr auto kPassInterval = 2ms;
constexpr auto kStartupPoll = 10ms;
constexpr auto kTakeControlPeriod = 5000ms;
// Sweeps in control before the readings are trusted to switch outputs.
constexpr uint32_t kSettlingSweeps = 100;

kthread_t dorn_thread;

void OnControlChanged(bool in_control) {
  // The cards have missed whatever was taken while nobody was in control.
  if (in_control) dornGetRouter()->RequestCardReinit();
  dornGetRouter()->multi_master().ControlChanged(in_control);
  // Wakes a listen under way, so that a controller gaining control need not sit out the rest of
  // the 5 seconds.
  dornControlChanged(in_control);
}

void DriveCards(CZORRouter& router) {
  if (!(router.PollStep() & CDornRouter::kSweepEnded)) return;
  // A card's two status blocks take two sweeps to read.
  const uint32_t sweeps = dornCountActivity();
  // The count restarts when control is gained, so the first check comes at sweep 101 and the next
  // at 103.
  if (router.ActiveConfig().redundantXpts == CFrameConfig::kRedundancyAuto &&
      sweeps > kSettlingSweeps && sweeps % 2 == 1 && IsInControl()) {
    router.redundancy().CheckRedundancy();
  }
  router.redundancy().UpdateRedundancyAlarm();
  router.xpt_fans().ApplyXptFanControl(router.cards());
}

void StandBy(CZORRouter& router) {
  router.ActivatePendingConfig();
  const bool heard = dornListen(kTakeControlPeriod);
  // A listen also fails when control is gained; without this test that would be logged as silence
  // and control requested again.
  if (IsInControl()) return;
  if (!heard && IsAutoFailoverEnabled()) {
    GetLogger().Print("DORN: No dorn activity for take control period!\n");
    RequestTakeControl();
  }
  dornCountActivity();
}

}  // namespace

void dornInit() {
  dornSetLinkRoles(IsTopCard());
  dornInitLinks();
  InitRouterLocks();
  control_changed_hook.Set(OnControlChanged);
  // Spawned last, because the thread relies on the link roles, hooks and locks set up above.
  kthread_spawn<dornTask>(dorn_thread, "DORN", kDornPriority, kDornStack);
}

void dornTask() {
  CZORRouter& router = *dornGetRouter();
  router.Initialise();
  router.SetLink(nullptr, LinkKind::kCardLink);
  pRouter = &router;

  while (!isRedundancyStarted()) kthread_sleep_for(kStartupPoll);
  printf("Waiting for startup sync to complete\n");
  router.multi_master().WaitForBoot();
  printf("Startup sync completed\n");
  ledOn(kLedCardLinkRunning);

  for (;;) {
    if (dornFollowControl()) {
      DriveCards(router);
    } else {
      StandBy(router);
    }
    kthread_sleep_for(kPassInterval);
  }
}

}  // namespace zor
