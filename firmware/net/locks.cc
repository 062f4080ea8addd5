#include "net/locks.h"

namespace zor {
namespace {

lock_t stack_lock;
lock_t arp_table_lock;

}  // namespace

void net_locks_init() {
  lock_init(&stack_lock);
  lock_init(&arp_table_lock);
}

int net_lock(CallSite site) {
  arp_lock_assert_free(site);
  return lock_nested(&stack_lock, site);
}

void net_unlock(int level, CallSite site) {
  unlock(&stack_lock, level, site);
  arp_lock_assert_free(site);
}

void net_lock_assert_held(CallSite site) { lock_check(&stack_lock, site); }
void net_lock_assert_free(CallSite site) { lock_check_free(&stack_lock, site); }
int net_lock_unwind(CallSite site) { return lock_unwind(&stack_lock, site); }
void net_lock_rewind(int saved_level, CallSite site) {
  lock_rewind(&stack_lock, saved_level, site);
}
void net_lock_dump() { lock_dump(&stack_lock); }

int arp_lock(CallSite site) { return lock_nested(&arp_table_lock, site); }
void arp_unlock(int level, CallSite site) { unlock(&arp_table_lock, level, site); }
void arp_lock_assert_held(CallSite site) { lock_check(&arp_table_lock, site); }
void arp_lock_assert_free(CallSite site) { lock_check_free(&arp_table_lock, site); }

}  // namespace zor
