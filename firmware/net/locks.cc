#include "net/locks.h"

#include "kernel/priority_floor.h"

namespace zor {
namespace {

lock_t stack_lock;
lock_t arp_table_lock;

// The frame pulses send takes to the peer, so the stack lock is held at the priority floor.
int holder_priority;  // What its holder had before.

}  // namespace

void net_locks_init() {
  lock_init(&stack_lock);
  lock_init(&arp_table_lock);
}

int net_lock(CallSite site) {
  arp_lock_assert_free(site);
  const int own = RaiseToFloor();
  const int level = lock_nested(&stack_lock, site);
  if (level == 0) holder_priority = own;
  return level;
}

void net_unlock(int level, CallSite site) {
  const int own = holder_priority;
  unlock(&stack_lock, level, site);
  if (level == 0) ReturnFromFloor(own);
  arp_lock_assert_free(site);
}

void net_lock_assert_held(CallSite site) { lock_check(&stack_lock, site); }
void net_lock_assert_free(CallSite site) { lock_check_free(&stack_lock, site); }

int net_lock_unwind(CallSite site) {
  const int own = holder_priority;
  const int saved_level = lock_unwind(&stack_lock, site);
  ReturnFromFloor(own);
  return saved_level;
}

void net_lock_rewind(int saved_level, CallSite site) {
  const int own = RaiseToFloor();
  lock_rewind(&stack_lock, saved_level, site);
  holder_priority = own;
}

void net_lock_dump() { lock_dump(&stack_lock); }

int arp_lock(CallSite site) { return lock_nested(&arp_table_lock, site); }
void arp_unlock(int level, CallSite site) { unlock(&arp_table_lock, level, site); }
void arp_lock_assert_held(CallSite site) { lock_check(&arp_table_lock, site); }
void arp_lock_assert_free(CallSite site) { lock_check_free(&arp_table_lock, site); }

}  // namespace zor
