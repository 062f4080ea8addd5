/*
 * Checks how the kernel ends when something goes fatally wrong: what it prints, that the board
 * starts again, and what the session log keeps. TryRun() returns false when the thread was cut off
 * by the reset, and starts() counts one more. The same rig carries on after that, so later steps
 * run on the restarted board. The last test does this for a thread that blocks too long.
 */
#include <gtest/gtest.h>

#include "base/assert.h"
#include "board/machine_check.h"
#include "board/session_log.h"
#include "board/timekeeper.h"
#include "kernel/memory.h"
#include "kernel/mutex.h"
#include "kernel/timer.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

TEST(Panic, AFailedAssertionShowsTheThreadsResetsAndIsInTheSessionLogAfterwards) {
  KernelRig rig;
  const auto start_log = [] {
    rtcInit();
    conslog_init();
  };
  EXPECT_FALSE(rig.TryRun([&] {
    start_log();
    // Sleeps through the panic, so that the report has a second thread to list, with its name at
    // full length, its state and its priority.
    KernelRig::Spawn(
        20, [] { kthread_sleep_s(100); }, "sixteen_chars_ok");
    ZOR_ASSERT(rig.top().starts() == 7);
  }));
  EXPECT_EQ(rig.top().starts(), 2);
  const std::string report = rig.console().Read();
  for (const char* text :
       {"assertion \"rig.top().starts() == 7\" failed: file \"tests/kernel/panic_test.cc\" line",
        "panic[test]: abort\r\nID NAME", "sixteen_chars_ok B p:sleep              20",
        "STACK TRACEBACK:\r\nfp@", "END OF LINE\r\nrtx_reset entered"}) {
    EXPECT_TRUE(Contains(report, text)) << text << " is not in\n" << report;
  }

  // The log is started again in the new session before the previous one can be shown.
  rig.Run([&] {
    start_log();
    conslog_show_previous();
  });
  const size_t start = report.find("assertion");
  // Compares the report from the assertion up to the row of exclamation marks, character for
  // character.
  EXPECT_TRUE(Contains(rig.console().Read(), report.substr(start, report.find("!!!!!") - start)));
}

TEST(Panic, EndsEveryMisuseOfTheKernel) {
  const std::pair<const char*, void (*)()> cases[] = {
      {"already owns mutex",
       [] {
         kthread_mutex_t mutex;
         MutexLock first(mutex), second(mutex);
       }},
      {"doesn't own mutex",
       [] {
         kthread_mutex_t mutex;
         kthread_release(mutex);
       }},
      {"pmem_alloc: out of memory", [] { pmem_alloc_any(0x2000000, kPageSize); }},
      {"segmentation violation", [] { bus_read32(kIoSegment + 0x5000); }},
      {"machine check exception",
       [] {
         enableMachineCheck();
         bus_read32(BusAddress(0x40000000));
       }},
  };
  KernelRig rig;
  // All cases share one rig, so each also shows that the board came back from the panic before it.
  for (const auto& [message, misuse] : cases) {
    EXPECT_FALSE(rig.TryRun(misuse)) << message;
    EXPECT_TRUE(Contains(rig.console().Read(), message)) << message;
  }
}

TEST(ThreadWatchdog, AShortOverrunIsReportedAndALastingOneResetsTheBoard) {
  KernelRig rig;
  // Blocks the calling thread for the given time in a single wait, with nothing in between that
  // the watchdog could take for progress.
  const auto wait = [](std::chrono::milliseconds time) {
    const timespec shortest;
    ScopedTimeout timeout(time);
    procure_many({timeout.sema()}, &shortest, "test");
  };
  rig.Run([&] {
    // 190 ms must pass unnoticed and 350 ms must not, which puts the limit between them.
    wait(190ms);
    EXPECT_FALSE(Contains(rig.console().text(), "expired"));
    wait(350ms);
    // Five more seconds without a reset show that one overrun is forgiven once the thread goes on.
    kthread_sleep_s(5);
  });
  const size_t reports = CountOf(rig.console().text(), "[test] watchdog expired");
  EXPECT_TRUE(reports == 1 || reports == 2) << reports;

  EXPECT_FALSE(rig.TryRun([&] { wait(10s); }));
  // Two starts in all: only the wait of 10 s caused a reset.
  EXPECT_EQ(rig.top().starts(), 2);
}

}  // namespace
}  // namespace zor::test
