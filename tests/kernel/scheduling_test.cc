/*
 * Checks the order in which the kernel lets threads, timers and interrupt handlers run. Most tests
 * share a fixture, where every thread adds a letter to one string as it gets its turn, so that the
 * finished string is the schedule. A lower number means a higher priority, and a thread spawned
 * above the test's own priority runs before Spawn() returns. Many tests first sleep for 0 ms to
 * begin just after a tick, which makes their times exact. The last test needs no kernel.
 */
#include <gtest/gtest.h>

#include <string>

#include "kernel/binary_semaphore.h"
#include "kernel/critical_section.h"
#include "kernel/interrupt.h"
#include "kernel/mutex.h"
#include "kernel/periodic.h"
#include "kernel/thread.h"
#include "kernel/timer.h"
#include "sim/board/interrupt_controller.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

class Kernel : public testing::Test {
 protected:
  static void Spawn(int priority, std::function<void()> body) {
    KernelRig::Spawn(priority, std::move(body));
  }
  // Burns processor time without giving up the processor, at 100'000 loops to the millisecond.
  static void BusyMs(uint32_t milliseconds) { cpu_delay_loops(milliseconds * 100'000); }

  void TearDown() override {
    // Checked after every test of the fixture, so a kernel complaint fails a test whose own checks
    // have passed.
    EXPECT_FALSE(Contains(rig.console().text(), "CRITICAL") ||
                 Contains(rig.console().text(), "magic"))
        << rig.console().text();
  }

  KernelRig rig;
  std::string order;
};

TEST_F(Kernel, HigherPriorityRunsAtOnceEqualsTakeTurnsAndLowerWaits) {
  rig.Run([&] {
    kthread_sleep_ms(0);
    // Runs at once, and so also gives spin() a last letter to compare with; back() must not be
    // called on an empty string.
    Spawn(KernelRig::kTestPriority - 1, [&] { order += 'h'; });
    Spawn(KernelRig::kTestPriority + 1, [&] { order += 'l'; });
    const auto spin = [&](char name) {
      for (const uint32_t start = tb_msec(); tb_msec() - start < 10;) {
        // Adds a letter only when the turn has changed, so each one stands for a whole time slice.
        if (order.back() != name) order += name;
      }
    };
    Spawn(KernelRig::kTestPriority, [&] { spin('b'); });
    spin('a');
    // Gives 'b' time to finish and 'l' its first chance to run.
    kthread_sleep_ms(20);
  });
  EXPECT_TRUE(order.starts_with("hababab")) << order;
  EXPECT_EQ(order.find('l'), order.size() - 1) << order;
}

TEST_F(Kernel, JoinGivesTheValueThatTheEntryReturned) {
  kthread_t thread;
  rig.Run([&] {
    kthread_spawn_default(
        thread, "exactly_16_chars_and_more", 30, [](void*) { return 42; }, nullptr);
    EXPECT_EQ(kthread_join(thread), 42);
    EXPECT_EQ(kthread_state_letter(thread), 'X');
    // Names are cut to 16 characters.
    EXPECT_EQ(thread.name, "exactly_16_chars");
  });
}

TEST_F(Kernel, MutexPassesToWaitersByPriorityThenArrival) {
  kthread_mutex_t mutex;
  rig.Run([&] {
    MutexLock held(mutex);
    for (const auto& [priority, name] : {std::pair{10, 'a'}, {20, 'c'}, {10, 'b'}}) {
      // The name is copied because the threads go on after the loop variable is gone.
      Spawn(priority, [&, name = name] {
        MutexLock lock(mutex);
        order += name;
      });
    }
    EXPECT_EQ(order, "");
  });
  // The lock is given up at the end of the body above. 'b' goes before 'c', which came earlier but
  // has the lower priority.
  EXPECT_EQ(order, "abc");
}

TEST_F(Kernel, MultipleWaitTakesOneUnitAndLeavesTheOtherSemaphoresAsTheyWere) {
  rig.Run([&] {
    semaphore a(1), b(1), c, d;
    // The result is a position in the list, and null entries count: `a` is at 1. It comes before
    // `b`, which keeps its unit.
    EXPECT_EQ(procure_many({nullptr, &a, &b}, nullptr, "test"), 1);
    EXPECT_EQ(b.count, 1);

    Spawn(20, [&] { order += std::to_string(procure_many({&a, nullptr, &c, &d}, nullptr, "x")); });
    Spawn(10, [&] { order += std::to_string(procure_many({&c}, nullptr, "y")); });
    // Makes a waiter ready but leaves the test running until it yields.
    sema_post_without_switch(c);
    EXPECT_EQ(order, "");
    kthread_yield();
    // `c` is at position 2 for the first thread. The second one waits for `c` alone and gets 0
    // from the next post.
    EXPECT_EQ(order, "2") << "first come, first served, whatever the priority";
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(d.count, 0);
    sema_post(c);
    EXPECT_EQ(order, "20");
  });
}

TEST_F(Kernel, TimedWaitsEndByTheSemaphoreOrJustAfterTheLimit) {
  rig.Run([&] {
    semaphore sema;
    kthread_sleep_ms(0);
    Time start = rig.now();
    EXPECT_FALSE(sema_wait_for(sema, 10ms, "test"));
    // The wait begins just after a tick, and the tick under way does not count towards the 10, so
    // it takes 11.
    EXPECT_EQ(std::chrono::round<std::chrono::milliseconds>(rig.now() - start), 11ms);

    Spawn(20, [&] {
      kthread_sleep_ms(3);
      sema_post(sema);
    });
    start = rig.now();
    EXPECT_TRUE(sema_wait_for(sema, 10ms, "test"));
    EXPECT_LT(rig.now() - start, 5ms);
    kthread_sleep_ms(20);  // The sanitizer would see a tick touch the cancelled timer.
  });
}

TEST_F(Kernel, TimersWithOneDeadlineFireInOrderAndMissedTicksKeepTheGrid) {
  rig.Run([&] {
    const uint64_t deadline = tb_msec64() + 5;
    for (const char name : {'a', 'b', 'c'}) {
      Spawn(20, [&, name] {
        timeout_t timer;
        // An absolute time, so all three expire on the same tick whenever they were set.
        timeout_at(timer, deadline);
        timeout_complete(timer);
        order += name;
      });
    }
    kthread_sleep_ms(0);
    const Time on_grid = rig.now();
    {
      CriticalSection critical;
      // 7.5 ms, which carries the section past the deadline at 5 ms while no timer can fire.
      cpu_delay_loops(750'000);
      EXPECT_EQ(order, "");
    }
    EXPECT_EQ(order, "abc");
    kthread_sleep_ms(0);
    // The next tick after 7.5 ms is at 8 ms. Had the ticks started anew when the section ended, it
    // would be half a millisecond later.
    EXPECT_LT(std::chrono::abs(rig.now() - on_grid - 8ms), 20us);
  });
}

TEST_F(Kernel, InterruptsWaitForALowerPriorityAndGoByLevelThenSource) {
  struct Device {
    int source;
    int level;
    char name;
    std::function<void()> serve;
  };
  // Listed out of order on purpose: level 12 goes before 15, and at the same level source 17
  // before 40.
  Device devices[] = {{32, 15, 'c', {}}, {40, 12, 'b', {}}, {17, 12, 'a', {}}};
  auto& controller = rig.top().device<sim::InterruptController>();
  rig.Run([&] {
    for (Device& device : devices) {
      device.serve = [&] {
        order += device.name;
        // The line stays raised until the handler lowers it; otherwise the interrupt would be
        // pending again.
        controller.SetLevel(device.source, false);
      };
      const auto handler = [](void* self) { static_cast<Device*>(self)->serve(); };
      intr_enable(intr_attach(device.source, device.level, handler, &device));
    }
    // At priority 12 this thread is not interrupted by levels 12 and 15, so its dash comes first
    // although all three lines are up for 3 ms.
    Spawn(12, [&] {
      for (const Device& device : devices) controller.SetLevel(device.source, true);
      BusyMs(3);
      order += '-';
    });
    EXPECT_EQ(order, "-abc");

    intr_disable(17);
    // Raised while disabled, the interrupt is kept back and is served once the source is enabled,
    // after the dash.
    controller.SetLevel(17, true);
    BusyMs(3);
    order += '-';
    intr_enable(17);

    // From idle, and on a handler thread that has run before.
    rig.scheduler().After(2500us, [&] { controller.SetLevel(32, true); });
    // The test sleeps when the line rises at 2.5 ms, so the handler starts from an idle processor.
    kthread_sleep_ms(5);
  });
  EXPECT_EQ(order, "-abc-ac");
}

TEST_F(Kernel, BinarySemaphoreHoldsOneSignal) {
  rig.Run([&] {
    CBinarySem event;
    event.InitResources();
    event.Pulse();
    event.Pulse();
    EXPECT_TRUE(event.Wait());
    event.Pulse();
    // Drops the signal just given, so the next Wait() has to block until it is cancelled, and
    // returns false.
    event.Reset();
    Spawn(30, [&] { event.Cancel(); });
    EXPECT_FALSE(event.Wait());
    // Lets the other thread return from Cancel() before `event` goes out of scope.
    kthread_sleep_ms(1);
  });
}

TEST_F(Kernel, TimeOfDayRunsFromWhereItWasSet) {
  rig.Run([&] {
    // Too large for a signed 32-bit count of seconds, which ends at 2147483647.
    clock_set_timeval({4'000'000'000, 500'000});
    const uint64_t deadline = tb_deadline_msec(100);
    kthread_sleep_ms(1000);
    timeval now;
    clock_get_timeval(now);
    EXPECT_EQ(now.tv_sec, 4'000'000'001);
    EXPECT_NEAR(now.tv_usec, 500'500, 1000);
    // A deadline that has passed gives a negative time: 100 - 1000 is -900.
    EXPECT_NEAR(tb_msec_until(deadline), -900, 2);
  });
}

TEST(PeriodicDeadline, KeepsItsPhaseAcrossLatePassesAndTheWrap) {
  // The counter wraps to 0 at start + 1501, between the first two checks.
  const uint32_t start = UINT32_MAX - 1500;
  PeriodicDeadline deadline(start, 1000ms, 1000ms);
  EXPECT_FALSE(deadline.Due(start + 1000));
  // A deadline is due only once it is passed, so start + 1000 was too early. This late pass covers
  // 1000, 2000 and 3000 together, and the next deadline is 4000, not 4500.
  EXPECT_TRUE(deadline.Due(start + 3500));
  EXPECT_FALSE(deadline.Due(start + 4000));
  EXPECT_TRUE(deadline.Due(start + 4001));
}

}  // namespace
}  // namespace zor::test
