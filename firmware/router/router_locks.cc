#include "router/router_locks.h"

#include "kernel/checking_lock.h"

namespace zor {
namespace {

lock_t config_lock;
lock_t router_lock;
lock_t card_status_lock;
lock_t redundancy_lock;

}  // namespace

void InitRouterLocks() {
  for (lock_t* each : {&config_lock, &router_lock, &card_status_lock, &redundancy_lock}) {
    LockWrapInit(each);
  }
}

void LockConfig() { LockWrapTake(&config_lock); }
void UnlockConfig() { LockWrapRelease(&config_lock); }

void LockRouter() { LockWrapTake(&router_lock); }
void UnlockRouter() { LockWrapRelease(&router_lock); }

void LockCardStatus() { LockWrapTake(&card_status_lock); }
void UnlockCardStatus() { LockWrapRelease(&card_status_lock); }

void LockRedundancy() {
  LockWrapTake(&redundancy_lock);
  LockCardStatus();
}

void UnlockRedundancy() {
  LockWrapRelease(&redundancy_lock);
  UnlockCardStatus();
}

bool HoldsWriteOutLocks() {
  return kthread_owns(router_lock.mutex) || kthread_owns(redundancy_lock.mutex) ||
         kthread_owns(card_status_lock.mutex);
}

}  // namespace zor
