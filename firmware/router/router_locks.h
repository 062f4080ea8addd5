// The locks of the router model. All are recursive.
//
// Order: configuration lock, router lock, redundancy lock, card-status lock. The
// multi-master router's own mutex is taken inside any of them.
#pragma once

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

// Holds one of the locks above for a scope.
template <void (&Lock)(), void (&Unlock)()>
class [[nodiscard]] ScopedRouterLock {
 public:
  ScopedRouterLock() { Lock(); }
  ~ScopedRouterLock() { Unlock(); }
  ScopedRouterLock(const ScopedRouterLock&) = delete;
  ScopedRouterLock& operator=(const ScopedRouterLock&) = delete;
};

using ConfigGuard = ScopedRouterLock<LockConfig, UnlockConfig>;
using RouterGuard = ScopedRouterLock<LockRouter, UnlockRouter>;
using CardStatusGuard = ScopedRouterLock<LockCardStatus, UnlockCardStatus>;
using RedundancyGuard = ScopedRouterLock<LockRedundancy, UnlockRedundancy>;

}  // namespace zor
