/*
 * Checks the console input, the baud rate search, the session log and the battery-backed clock on
 * a simulated board. The kernel code runs in lambdas on the rig, while keys come from the
 * simulated terminal and the chips' contents can be looked at or spoiled from outside. The log is
 * kept in the clock chip's memory, so rtcInit() comes before both the log and the clock are used.
 */
#include "kernel/console.h"

#include <gtest/gtest.h>

#include "board/console_device.h"
#include "board/cpm/clocks.h"
#include "board/session_log.h"
#include "board/timekeeper.h"
#include "kernel/timer.h"
#include "sim/board/smc.h"
#include "sim/board/timekeeper.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

TEST(Console, NoKeyIsLostToASlowReaderAndNoneIsWaitedFor) {
  KernelRig rig;
  rig.Run([&] {
    // The question mark is the byte that arrives damaged. It must be delivered as 0xff and not
    // dropped, so eleven keys are expected.
    rig.top().device<sim::Smc>().SpoilNextByte();
    rig.console().Send("?0123456789");
    std::string keys;
    for (int i = 0; i < 5; ++i) {
      kthread_sleep_ms(5);
      while (condev_kbhit()) keys += static_cast<char>(condev_getc());
    }
    EXPECT_EQ(keys,
              "\xff"
              "0123456789");
    // With no key waiting the call returns 0 at once.
    EXPECT_EQ(condev_getc(), 0);

    rig.console().Send("s");
    kthread_sleep_ms(1);
    condev_set_kbhit_hook([] { return true; });
    condev_set_getc_hook([]() -> uint8_t { return 't'; });
    // The s is already waiting, yet the hook's t comes out: a hook takes the place of the device's
    // own input.
    EXPECT_EQ(condev_getc(), 't');
  });
}

TEST(Console, BaudSearchPrefersTheSmallestError) {
  KernelRig rig;
  rig.Run([] {
    EXPECT_EQ(cpm_clocks().bus, 66'666'667U);
    const BaudSetting fixed = cpm_brg_divisor_fixed(115200);
    EXPECT_EQ(fixed.brg, 26U);
    EXPECT_EQ(fixed.error, 3593U);
    EXPECT_EQ(cpm_brg_divisor(115200).ratio, 0x14000U);
    // No setting comes near 1 baud, and the largest error value says so.
    EXPECT_EQ(cpm_brg_divisor(1).error, UINT32_MAX);
  });
}

TEST(SessionLog, DropsItsOldestBytesAndDistrustsADamagedHeader) {
  KernelRig rig;
  rig.Run([&] {
    rtcInit();
    conslog_init();
    // The two marks are 13 characters together, so exactly 0x6000 bytes go in. The log holds one
    // fewer, and only the opening < is lost.
    conslog_tap("<first>" + std::string(0x6000 - 13, '.') + "<last>");
    conslog_show_current();
    const std::string shown = rig.console().Read();
    EXPECT_TRUE(Contains(shown, "\nfirst>...") && Contains(shown, "...<last>\r\n"));

    // Overwrites a byte of the stored header, so that the next conslog_init() must treat the old
    // log as absent.
    rtcPutGpByte(8, 0x60);
    conslog_init();
    conslog_show_previous();
    EXPECT_EQ(rig.console().Read(), "No log info present\r\n");
  });
}

TEST(Timekeeper, KeepsTheTimeThroughAPowerCycleInEveryWiring) {
  for (const std::string revision : {"b", "c", "E"}) {
    sim::RackOptions options = OneController();
    options.environment = {"BRDREV=" + revision};
    KernelRig rig(Firmware::kKernelOnly, options);
    rig.Run([&] {
      rtcInit();
      ASSERT_EQ(rtcSetTime(DateTime{2099, 12, 31, 23, 59, 58}), 0);
      rtcPutGpByte(3, 0x5a);
      // This write and the next aim at the clock's own bytes and must be refused. The last byte
      // keeps 0x99, the year 99 in BCD.
      rtcPutGpByte(32759, 1);
      rtcWriteGp(32767, 0, false);
    });
    const std::span<uint8_t> bytes = rig.top().device<sim::Timekeeper>().bytes();
    EXPECT_EQ((std::array{bytes[3], bytes[32759], bytes[32767]}),
              (std::array<uint8_t, 3>{0x5a, 0, 0x99}));

    rig.PowerCycle();
    // Two seconds reach midnight and 1.5 more lead to 00:00:01, half a second away from either
    // neighbouring second.
    rig.RunFor(3500ms);
    rig.Run([] {
      rtcInit();
      EXPECT_EQ(gmtime_r(clock_time()), (DateTime{2100, 1, 1, 0, 0, 1}));
    });
  }
}

TEST(Timekeeper, RefusesWhatItCannotHoldAndIsNeverReadHalfRolledOver) {
  KernelRig rig;
  rig.Run([] {
    rtcInit();
    for (const DateTime& bad : {DateTime{1999, 12, 31}, {2107, 1, 1}, {2031, 2, 30}}) {
      EXPECT_EQ(rtcSetTime(bad), -1);
    }
    EXPECT_EQ(rtcYear(), 2026);

    const DateTime before{2104, 12, 31, 23, 59, 59};
    // Eight offsets shift the polling against the tick, so that some read may fall into the
    // rollover itself. The first changed value must be the complete new date, with no field left
    // from the old year.
    for (uint32_t offset = 0; offset < 48; offset += 6) {
      rtcSetTime(before);
      kthread_sleep_ms(997);
      cpu_delay_loops(offset);
      DateTime now;
      while ((now = rtcReadTime()) == before) {
      }
      EXPECT_EQ(now, (DateTime{2105, 1, 1}));
    }
  });
}

}  // namespace
}  // namespace zor::test
