// A recursive lock that remembers where each nesting level was taken. Any misuse prints that
// history and panics.
#pragma once

#include <array>

#include "base/pinned.h"
#include "kernel/mutex.h"

namespace zor {

// A place in the source. As a default argument, `CallSite::Here()` names the caller.
struct CallSite {
  const char* file;  // null when unknown
  int line;

  static constexpr CallSite Here(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    return {file, line};
  }
};

struct lock_t {
  static constexpr int kHistoryDepth = 16;  // deeper levels are counted but not recorded

  kthread_mutex_t mutex;
  int depth;  // 0 when free
  std::array<CallSite, kHistoryDepth> history;
};

void lock_init(lock_t* lock);

// Takes the lock, or one more level of it. Returns the level to give to `unlock`.
int lock_nested(lock_t* lock, CallSite site = CallSite::Here());

// As `lock_nested`, for a caller that must not hold the lock yet. Returns 0.
int lock(lock_t* lock, CallSite site = CallSite::Here());

// Releases `level`, which must be the caller's innermost one.
void unlock(lock_t* lock, int level, CallSite site = CallSite::Here());

// Panic unless the caller holds, or does not hold, the lock.
void lock_check(const lock_t* lock, CallSite site = CallSite::Here());
void lock_check_free(const lock_t* lock, CallSite site = CallSite::Here());

// Gives up every level before a wait. Returns what `lock_rewind` needs to restore them.
int lock_unwind(lock_t* lock, CallSite site = CallSite::Here());
void lock_rewind(lock_t* lock, int saved_level, CallSite site = CallSite::Here());

// Prints where each held level was taken.
void lock_dump(const lock_t* lock);

// The same lock for callers that keep no level: a release gives up the innermost one.
void LockWrapInit(lock_t* lock);
int LockWrapTake(lock_t* lock);
void LockWrapRelease(lock_t* lock);

// Holds one level of a lock for a scope.
class [[nodiscard]] NestedLockGuard : Pinned {
 public:
  explicit NestedLockGuard(lock_t* lock, CallSite site = CallSite::Here())
      : lock_(lock), site_(site), level_(lock_nested(lock, site)) {}
  ~NestedLockGuard() { unlock(lock_, level_, site_); }

 private:
  lock_t* lock_;
  CallSite site_;
  int level_;
};

}  // namespace zor
