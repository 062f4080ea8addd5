#include "kernel/binary_semaphore.h"

#include <utility>

#include "base/assert.h"

namespace zor {

void CBinarySem::InitResources() {
  ZOR_ASSERT(!Init);
  Init = true;
}

void CBinarySem::Signal(bool cancelled) {
  ZOR_ASSERT(Init);
  // The post happens under the mutex, so that Reset never finds the flag without its unit.
  MutexLock lock(mutex_);
  if (Signalled) return;
  Signalled = true;
  cancelled_ = cancelled;
  sema_post(Event);
}

bool CBinarySem::Wait() {
  ZOR_ASSERT(Init);
  sema_wait(Event, "procure");
  MutexLock lock(mutex_);
  ZOR_ASSERT(Signalled);
  ZOR_ASSERT_AS(!sema_try_wait(Event), "CPlatformServices::SemaphorePend(Event,0) == false");
  Signalled = false;
  return !std::exchange(cancelled_, false);
}

void CBinarySem::Reset() {
  ZOR_ASSERT(Init);
  MutexLock lock(mutex_);
  // A signal whose unit is gone belongs to a waiter that is about to clear it.
  if (Signalled && sema_try_wait(Event)) Signalled = cancelled_ = false;
}

}  // namespace zor
