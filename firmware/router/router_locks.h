// The locks of the router model. All are recursive.
//
// Order: configuration lock, router lock, redundancy lock, card-status lock. The
// multi-master router's own mutex is taken inside any of them.
#pragma once

#include "kernel/priority_floor.h"

namespace zor {

// Creates the locks. Called once, before the card-link task starts.
void InitRouterLocks();

// Guards loading a configuration bank, reading the banks' identities and swapping them.
void LockConfig();
void UnlockConfig();

// Guards takes, re-takes, monitor state and the write-out to the cards.
void LockRouter();
void UnlockRouter();

// Guards the readings that card objects publish after a poll.
void LockCardStatus();
void UnlockCardStatus();

// Guards the crosspoint-redundancy state. Includes the card-status lock.
void LockRedundancy();
void UnlockRedundancy();

// Whether the caller holds the router, redundancy or card-status lock, any of which the write-out
// of executed takes may wait for.
bool HoldsWriteOutLocks();

// Holds one of the locks above for a scope.
template <void (&Lock)(), void (&Unlock)()>
class [[nodiscard]] ScopedRouterLock {
 public:
  ScopedRouterLock() { Lock(); }
  ~ScopedRouterLock() { Unlock(); }
  ScopedRouterLock(const ScopedRouterLock&) = delete;
  ScopedRouterLock& operator=(const ScopedRouterLock&) = delete;
};

// The same for a lock that a take may have to wait for.
template <void (&Lock)(), void (&Unlock)()>
class [[nodiscard]] UrgentRouterLock {
  PriorityFloor floor_;
  ScopedRouterLock<Lock, Unlock> lock_;
};

using ConfigGuard = ScopedRouterLock<LockConfig, UnlockConfig>;
using RouterGuard = UrgentRouterLock<LockRouter, UnlockRouter>;
using CardStatusGuard = UrgentRouterLock<LockCardStatus, UnlockCardStatus>;
using RedundancyGuard = UrgentRouterLock<LockRedundancy, UnlockRedundancy>;

}  // namespace zor
