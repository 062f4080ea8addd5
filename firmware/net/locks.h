// The two stack-wide locks, both recursive. The stack lock guards all protocol state. The ARP lock
// guards the ARP table and is taken alone or inside the stack lock, never around it.
#pragma once

#include "base/pinned.h"
#include "kernel/checking_lock.h"

namespace zor {

void net_locks_init();

int net_lock(CallSite site = CallSite::Here());
void net_unlock(int level, CallSite site = CallSite::Here());
void net_lock_assert_held(CallSite site = CallSite::Here());
void net_lock_assert_free(CallSite site = CallSite::Here());
int net_lock_unwind(CallSite site = CallSite::Here());
void net_lock_rewind(int saved_level, CallSite site = CallSite::Here());
void net_lock_dump();

int arp_lock(CallSite site = CallSite::Here());
void arp_unlock(int level, CallSite site = CallSite::Here());
void arp_lock_assert_held(CallSite site = CallSite::Here());
void arp_lock_assert_free(CallSite site = CallSite::Here());

// Takes with `Enter` for a scope, and gives its result to `Leave`.
template <int (*Enter)(CallSite), void (*Leave)(int, CallSite)>
class [[nodiscard]] NetLockScope : Pinned {
 public:
  explicit NetLockScope(CallSite site = CallSite::Here()) : site_(site), level_(Enter(site)) {}
  ~NetLockScope() { Leave(level_, site_); }

 private:
  CallSite site_;
  int level_;
};

using NetLockGuard = NetLockScope<net_lock, net_unlock>;
using ArpLockGuard = NetLockScope<arp_lock, arp_unlock>;

// Lets go of every level of the stack lock for a scope, around a wait.
using NetLockRelease = NetLockScope<net_lock_unwind, net_lock_rewind>;

}  // namespace zor
