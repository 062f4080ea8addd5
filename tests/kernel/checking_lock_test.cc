/*
 * Checks a lock that its holder may take again and again, each time at a new level, and must give
 * up in reverse order. The first test follows the levels while another thread waits; the second
 * breaks one rule per rig and looks for the panic and the list of holders on the console.
 */
#include "kernel/checking_lock.h"

#include <gtest/gtest.h>

#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

TEST(CheckingLock, OthersWaitUntilEveryLevelIsGivenUp) {
  KernelRig rig;
  rig.Run([] {
    lock_t lock;
    lock_init(&lock);
    for (int level = 0; level < 20; ++level) EXPECT_EQ(lock_nested(&lock), level);
    bool entered = false;
    // This thread runs at once and blocks in the guard, so `entered` tells whether the lock is
    // free.
    KernelRig::Spawn(10, [&] {
      NestedLockGuard guard(&lock);
      entered = true;
    });
    // Gives up one level of twenty. lock_unwind() drops the other nineteen together, and its
    // result lets lock_rewind() restore them.
    unlock(&lock, 19);
    EXPECT_FALSE(entered);
    const int saved = lock_unwind(&lock);
    EXPECT_TRUE(entered);
    lock_rewind(&lock, saved);
    // Starts at 18, as level 19 is gone already.
    for (int level = 18; level >= 0; --level) unlock(&lock, level);
    lock_check_free(&lock);
  });
}

TEST(CheckingLock, MisusePanicsWithTheHistory) {
  const struct {
    void (*misuse)(lock_t*);
    const char* message;
  } kCases[] = {
      {[](lock_t* held) { unlock(held, 0); }, "released out of order"},
      {[](lock_t* held) { lock(held); }, "non-recursive, already held"},
      {[](lock_t* held) { lock_check_free(held); }, "still held"},
      {[](lock_t* held) { KernelRig::Spawn(10, [held] { lock_check(held); }); }, "not held"},
  };
  // Each misuse ends in a panic, so each has a rig of its own.
  for (const auto& test : kCases) {
    KernelRig rig;
    rig.Post([&] {
      lock_t held;
      lock_init(&held);
      LockWrapTake(&held);
      lock_nested(&held, {"outer.cc", 42});
      test.misuse(&held);
    });
    for (const char* text : {"checking_lock_test.cc:", "0. unknown", "1. outer.cc:42", "panic"}) {
      EXPECT_TRUE(rig.console().WaitFor(text, 1s)) << text;
    }
    EXPECT_TRUE(rig.console().WaitFor(test.message, 1s));
  }
}

}  // namespace
}  // namespace zor::test
