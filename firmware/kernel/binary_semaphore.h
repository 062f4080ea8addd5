#pragma once

#include "kernel/mutex.h"
#include "kernel/semaphore.h"

namespace zor {

// An event that holds at most one signal, however often it is pulsed.
class CBinarySem {
 public:
  // Once, before any other call.
  void InitResources();

  void Pulse() { Signal(false); }
  // Wakes the waiter with a failure, unless a signal is pending already.
  void Cancel() { Signal(true); }
  // Waits for the signal and clears it. Returns false if it was a cancellation.
  bool Wait();
  // Drops a pending signal.
  void Reset();

 private:
  void Signal(bool cancelled);

  semaphore Event;
  kthread_mutex_t mutex_;
  bool Signalled = false;
  bool cancelled_ = false;
  bool Init = false;
};

}  // namespace zor
