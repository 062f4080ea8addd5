// Each thread's software watchdog. The tick serves the hardware watchdog only while none has
// expired, so a wait that was given a limit and overstays it resets the board.
#pragma once

#include <chrono>
#include <cstdint>

#include "kernel/thread.h"
#include "kernel/time.h"

namespace zor {

inline constexpr std::chrono::milliseconds kWatchdogCheckPeriod{100};

struct SavedWatchdog {
  uint64_t remaining = 0;
  bool armed = false;
};

// Arms the caller's watchdog with `limit` (at least two check periods), or disarms it when that is
// null. The state before goes to `saved` unless that is null.
void kthread_watchdog_set(SavedWatchdog* saved, const timespec* limit);
void kthread_watchdog_restore(const SavedWatchdog& saved);

// Reports every expired watchdog, and serves the hardware watchdog if there is none.
void kthread_watchdog_check(uint64_t now);

// Replaces the caller's watchdog for the length of a wait.
class WatchdogScope : Pinned {
 public:
  // Whether a scope with this limit would have anything to do.
  static bool IsNeeded(const timespec* limit) {
    const kthread_t* const self = kthread_self();
    return limit != nullptr || (self != nullptr && self->watchdog_armed);
  }

  explicit WatchdogScope(const timespec* limit) : changed_(IsNeeded(limit)) {
    if (changed_) kthread_watchdog_set(&saved_, limit);
  }
  ~WatchdogScope() {
    if (changed_) kthread_watchdog_restore(saved_);
  }

 private:
  const bool changed_;
  SavedWatchdog saved_;
};

}  // namespace zor
