/*
 * A thread waits for a post on start_, then waits on stop_ with the period as its time-out, and
 * calls OnTimer if Stop did not end that wait. When Stop and the time-out meet, whichever clears
 * waiting_ first under the mutex wins.
 */
#include "syscon/platform/platform_timer.h"

#include <utility>

namespace zor {

void CPlatformTimer::InitResources() {
  if (resources_made_) return;
  CPlatformServices::MutexCreate(&mutex_);
  CPlatformServices::SemaphoreCreate(&start_, 0);
  CPlatformServices::SemaphoreCreate(&stop_, 0);
  // The thread uses the mutex and both semaphores at once, so it starts last.
  resources_made_ = true;
  CPlatformServices::ThreadStart<&CPlatformTimer::ThreadMain>(&thread_, this, "PlatformTimer");
}

bool CPlatformTimer::Start(int period_ms) {
  if (!resources_made_) return false;
  const MutexLock lock(mutex_);
  period_ms_ = period_ms;
  start_tick_ = CPlatformServices::GetTickMs();
  running_ = true;
  CPlatformServices::SemaphorePost(&start_);
  return true;
}

uint32_t CPlatformTimer::Stop() {
  if (!resources_made_) return 0;
  const MutexLock lock(mutex_);
  running_ = false;
  // Leave no post behind, of either kind: it would cancel, or double, the next start.
  while (CPlatformServices::SemaphoreWaitTimeout(&start_, 0)) {
  }
  if (std::exchange(waiting_, false)) CPlatformServices::SemaphorePost(&stop_);
  return CPlatformServices::TickDiff(CPlatformServices::GetTickMs(), start_tick_);
}

void CPlatformTimer::ThreadMain() {
  for (;;) {
    CPlatformServices::SemaphoreWait(&start_);
    // RunPeriod has released the mutex by now, so OnTimer may call Start.
    if (RunPeriod()) OnTimer();
  }
}

bool CPlatformTimer::RunPeriod() {
  int period_ms = 0;
  {
    const MutexLock lock(mutex_);
    // Stop may have come after the thread took the start post but before it got the mutex.
    if (!running_) return false;
    waiting_ = true;
    period_ms = period_ms_;
  }
  const bool woken = CPlatformServices::SemaphoreWaitTimeout(&stop_, period_ms);
  const MutexLock lock(mutex_);
  const bool stopped = !std::exchange(waiting_, false);
  // Stop came just after the time-out and has posted stop_. The post is taken here, or it would
  // end the next period at once.
  if (stopped && !woken) CPlatformServices::SemaphoreWait(&stop_);
  return !stopped;
}

}  // namespace zor
