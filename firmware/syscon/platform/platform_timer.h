// A one-shot timer with a thread of its own, on which OnTimer runs. A periodic user starts it
// again from OnTimer. Any thread may start and stop it.
#pragma once

#include <cstdint>

#include "syscon/platform/platform_services.h"

namespace zor {

class CPlatformTimer {
 public:
  // Starts the thread; later calls do nothing.
  void InitResources();

  // Calls OnTimer once, after `period_ms`. Started again while it runs, it first lets the running
  // period end. False before InitResources.
  bool Start(int period_ms);
  // Returns the milliseconds since the last Start; 0 before InitResources.
  uint32_t Stop();
  void Cancel() { Stop(); }

 protected:
  ~CPlatformTimer() = default;

  virtual void OnTimer() {}

 private:
  void ThreadMain();
  // Waits out one period. True when it ran to its end.
  bool RunPeriod();

  bool resources_made_ = false;
  PlatformMutexType mutex_;  // Guards the four below.
  bool running_ = false;
  bool waiting_ = false;  // A period is being waited out, and Stop has not yet ended it.
  int period_ms_ = 0;
  uint32_t start_tick_ = 0;
  PlatformThreadType thread_;
  PlatformSemaphoreType start_;
  PlatformSemaphoreType stop_;
};

}  // namespace zor
