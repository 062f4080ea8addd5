#include "kernel/checking_lock.h"

#include <algorithm>

#include "base/assert.h"
#include "kernel/console.h"
#include "kernel/stamped_print.h"

namespace zor {
namespace {

constexpr CallSite kUnknownSite{nullptr, 0};

[[noreturn]] void Misused(const lock_t* lock, CallSite site, const char* operation,
                          const char* how) {
  net_debug_printf("from %s:%d\n", site.file != nullptr ? site.file : "unknown", site.line);
  lock_dump(lock);
  panic("%s: lock %p: %s\n", operation, lock, how);
}

void RequireHeld(const lock_t* lock, CallSite site, const char* operation) {
  if (!kthread_owns(lock->mutex)) Misused(lock, site, operation, "not held");
}

void ObtainFirstLevel(lock_t* lock, CallSite site, const char* operation) {
  if (kthread_owns(lock->mutex)) Misused(lock, site, operation, "non-recursive, already held");
  kthread_obtain_internal(lock->mutex);
}

int PushLevel(lock_t* lock, CallSite site) {
  if (lock->depth < lock_t::kHistoryDepth) lock->history[lock->depth] = site;
  return lock->depth++;
}

}  // namespace

void lock_init(lock_t* lock) {
  kthread_mutex_init(lock->mutex);
  lock->depth = 0;
}

int lock_nested(lock_t* lock, CallSite site) {
  if (!kthread_owns(lock->mutex)) kthread_obtain_internal(lock->mutex);
  return PushLevel(lock, site);
}

int lock(lock_t* lock, CallSite site) {
  ObtainFirstLevel(lock, site, "lock");
  return PushLevel(lock, site);
}

void unlock(lock_t* lock, int level, CallSite site) {
  RequireHeld(lock, site, "unlock");
  if (level != lock->depth - 1) Misused(lock, site, "unlock", "released out of order");
  lock->depth = level;
  if (level == 0) kthread_release(lock->mutex);
}

void lock_check(const lock_t* lock, CallSite site) { RequireHeld(lock, site, "lock_check"); }

void lock_check_free(const lock_t* lock, CallSite site) {
  if (kthread_owns(lock->mutex)) Misused(lock, site, "lock_check_free", "still held");
}

int lock_unwind(lock_t* lock, CallSite site) {
  RequireHeld(lock, site, "lock_unwind");
  const int saved_level = lock->depth - 1;
  lock->depth = 0;
  kthread_release(lock->mutex);
  return saved_level;
}

void lock_rewind(lock_t* lock, int saved_level, CallSite site) {
  ObtainFirstLevel(lock, site, "lock_rewind");
  // Other holders have written over the history of the outer levels.
  while (lock->depth < saved_level) PushLevel(lock, kUnknownSite);
  PushLevel(lock, site);
}

void lock_dump(const lock_t* lock) {
  for (int level = 0; level < std::min(lock->depth, lock_t::kHistoryDepth); ++level) {
    const CallSite& site = lock->history[level];
    if (site.file != nullptr) {
      net_debug_printf("%d. %s:%d\n", level, site.file, site.line);
    } else {
      net_debug_printf("%d. unknown\n", level);
    }
  }
  cnflush();
}

void LockWrapInit(lock_t* lock) { lock_init(lock); }
int LockWrapTake(lock_t* lock) { return lock_nested(lock, kUnknownSite); }
void LockWrapRelease(lock_t* lock) { unlock(lock, lock->depth - 1, kUnknownSite); }

}  // namespace zor
