#include "kernel/thread_watchdog.h"

#include <algorithm>

#include "kernel/board_support.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"

namespace zor {
namespace {

void Arm(bool armed, uint64_t ticks) {
  CriticalSection critical;
  kthread_t& self = *kthread_self();
  const uint64_t shortest = tb_msec_to_ticks(2 * kWatchdogCheckPeriod.count());
  self.watchdog_deadline = tb_deadline_ticks(std::max(ticks, shortest));
  self.watchdog_armed = armed;
}

}  // namespace

void kthread_watchdog_set(SavedWatchdog* saved, const timespec* limit) {
  if (saved != nullptr) {
    const kthread_t& self = *kthread_self();
    saved->remaining = std::max<int64_t>(tb_ticks_until(self.watchdog_deadline), 0);
    saved->armed = self.watchdog_armed;
  }
  Arm(limit != nullptr, limit != nullptr ? clock_timespec_to_ticks(*limit) : 0);
}

void kthread_watchdog_restore(const SavedWatchdog& saved) { Arm(saved.armed, saved.remaining); }

void kthread_watchdog_check(uint64_t now) {
  bool any_expired = false;
  for (const kthread_t& thread : kthread_all()) {
    const bool alive = thread.state == ThreadState::kReady || thread.state == ThreadState::kBlocked;
    if (alive && thread.watchdog_armed && thread.watchdog_deadline < now) {
      kprintf("[%-.16s] watchdog expired\n", thread.name.c_str());
      any_expired = true;
    }
  }
  if (!any_expired) watchdogKick();
}

}  // namespace zor
