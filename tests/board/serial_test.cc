/*
 * Tests the serial channels from both ends: the near side through Uart, the far side through the
 * rig's terminals or, for the pipe, through the other of channels 14 and 15. The data is
 * repeatable noise, so a test can work out what should arrive without keeping what was sent.
 * Threads spawned at kOtherThread are expected to run at once until they block, which lets a body
 * look at a half-finished transfer right after the spawn.
 */
#include <gtest/gtest.h>

#include "board/fpga/interrupt.h"
#include "board/serial/channels.h"
#include "kernel/timer.h"
#include "sim/board/scc.h"
#include "tests/support/board_start.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

constexpr LineSettings k38400 = {38400, 8, Parity::kNone, 1, 0};
constexpr int kOtherThread = 20;

std::string Noise(size_t size, uint32_t seed = 1) {
  std::string text(size, 0);
  // The state wraps at 32 bits and its top byte is used, since the low bits of such a generator
  // repeat quickly. A shorter text from the same seed is a prefix of a longer one.
  for (char& c : text) c = static_cast<char>((seed = seed * 1664525 + 1013904223) >> 24);
  return text;
}

std::string Read(Uart& uart, size_t size, bool wait = true) {
  std::string text(size, 0);
  text.resize(uart.read(AsWritableBytes(text), wait));
  return text;
}

TEST(Serial, EveryLineCarriesBothDirectionsAtLineRate) {
  const std::pair<int, const char*> kLines[] = {{1, "S1"}, {2, "S2"},   {3, "S3"},  {4, "S4"},
                                                {5, "S5"}, {6, "V1"},   {7, "V2"},  {8, "V3"},
                                                {9, "V4"}, {12, "DV1"}, {13, "DV2"}};
  constexpr size_t kBytes = 3840;  // one second of the line
  KernelRig rig;
  rig.Run([&] {
    StartFlashAndFpga();
    initFpgaInterrupts();
    for (const auto& line : kLines) {
      Uart& uart = OpenSerialChannel(line.first, k38400);
      rig.serial(line.second).Send(Noise(kBytes, line.first));
      KernelRig::Spawn(kOtherThread, [&] {
        EXPECT_EQ(uart.write(AsBytes(Noise(kBytes, 100 + line.first)), true),
                  static_cast<int>(kBytes));
      });
    }
    std::map<int, std::string> received;
    for (const auto& line : kLines) {
      // The assignment evaluates the read first and makes the map entry after it, so the map stays
      // empty until some line has delivered all its bytes.
      KernelRig::Spawn(kOtherThread,
                       [&] { received[line.first] = Read(*SerialChannel(line.first), kBytes); });
    }
    // At ten bits a byte, 38400 baud carries 3840 bytes in 1 s, which falls between this check and
    // the one 100 ms later.
    kthread_sleep_ms(950);
    EXPECT_TRUE(received.empty());
    kthread_sleep_ms(100);
    for (const auto& [port, name] : kLines) {
      EXPECT_TRUE(received[port] == Noise(kBytes, port)) << name;
      EXPECT_TRUE(rig.serial(name).text() == Noise(kBytes, 100 + port)) << name;
    }
  });
}

TEST(Serial, SettingsReachTheSccAndMayChangeInMidTransmission) {
  KernelRig rig;
  const auto& scc = rig.top().device<sim::Scc>(2);
  Terminal& far_end = rig.serial("S3");
  rig.Run([&] {
    Uart& uart = OpenSerialChannel(3, {9600, 7, Parity::kEven, 2, 0});
    EXPECT_NEAR(scc.baud(), 9600, 96);
    EXPECT_EQ(scc.frame_format(), "7E2");

    bool written = false;
    KernelRig::Spawn(kOtherThread, [&] {
      uart.write(AsBytes(Noise(1500)), true);
      written = true;
    });
    uart.configure({115200, 8, Parity::kOdd, 1, 0});
    EXPECT_NEAR(scc.baud(), 115200, 1152);
    EXPECT_EQ(scc.frame_format(), "8O1");
    // The 1500 - 1024 = 476 bytes left, at 11 bits each, take about 45 ms at 115200 baud; the 1024
    // already taken would have needed over a second at 9600.
    kthread_sleep_ms(200);
    EXPECT_TRUE(written);
    EXPECT_TRUE(far_end.Read() == Noise(1500).substr(1024)) << "only what was taken is dropped";
  });
}

TEST(Serial, FlushingWakesTheWriterAndKeepsTheRingSound) {
  KernelRig rig;
  rig.Run([&] {
    StartFlashAndFpga();
    initFpgaInterrupts();
    for (const auto& [port, name] : {std::pair{1, "S1"}, {6, "V1"}}) {
      Terminal& far_end = rig.serial(name);
      Uart& uart = OpenSerialChannel(port, k38400);
      // Single bytes use up the descriptors, so that most of the ring is not taken.
      for (int i = 0; i < 1024; ++i) uart.write(AsBytes("x"), false);
      bool written = false;
      KernelRig::Spawn(kOtherThread, [&] {
        uart.write(AsBytes(Noise(600)), true);
        written = true;
      });
      EXPECT_FALSE(written);
      EXPECT_EQ(uart.flush_tx(), 1);
      EXPECT_TRUE(written);
      uart.write(AsBytes(Noise(2000, 2)), true);
      // With at most 1024 bytes still in the ring when the write returns, the line needs about 267
      // ms more.
      kthread_sleep_ms(400);
      EXPECT_TRUE(far_end.text().ends_with("x" + Noise(600) + Noise(2000, 2)));
      // The noise makes up 2600, so fewer than 400 of the 1024 single bytes got out before the
      // flush.
      EXPECT_LT(far_end.text().size(), 3000u);
    }
  });
}

TEST(Serial, AnSccHoldsBackWhatTheRingCannotTake) {
  KernelRig rig;
  rig.Run([&] {
    Uart& uart = OpenSerialChannel(1, k38400);
    rig.serial("S1").Send(Noise(1400));
    kthread_sleep_ms(500);
    // On this line the level says just that data waits; on the pipe, as the tests below show, it
    // counts bytes.
    EXPECT_EQ(uart.rx_level(), 1);
    EXPECT_TRUE(Read(uart, 1400) == Noise(1400));
    EXPECT_EQ(uart.rx_level(), 0);
  });
}

TEST(Serial, TimedReadsWorkOnALineAndOnThePipe) {
  KernelRig rig;
  rig.Run([&] {
    Uart& line = OpenSerialChannel(1, k38400);
    Uart& near_end = OpenSerialChannel(14);
    Uart& far_end = OpenSerialChannel(15);
    for (Uart* uart : {&line, &near_end}) {
      const auto send = [&](std::string_view text) {
        uart == &line ? rig.serial("S1").Send(text) : void(far_end.write(AsBytes(text), true));
        kthread_sleep_ms(5);
      };
      EXPECT_FALSE(sema_wait_for(*uart->read_begin(1), 10ms, "test"));
      uart->read_cancel();

      semaphore& data = *uart->read_begin(3);
      send("ab");
      EXPECT_FALSE(sema_try_wait(data));
      send("c");
      uart->read_cancel();
      EXPECT_EQ(sema_try_wait(data), uart == &line) << "only the pipe takes the post back";
      EXPECT_EQ(uart->rx_level(), uart == &line ? 1 : 3);

      // The cancelled read left its three bytes in place, so a new one for three is met at once.
      EXPECT_TRUE(sema_try_wait(*uart->read_begin(3)));
      EXPECT_EQ(Read(*uart, 10, false), "abc");
    }
  });
}

TEST(Serial, ThePipeBlocksOrCutsShortWhenFull) {
  KernelRig rig;
  rig.Run([&] {
    Uart& a = OpenSerialChannel(14);
    Uart& b = OpenSerialChannel(15);
    KernelRig::Spawn(kOtherThread, [&] { EXPECT_EQ(a.write(AsBytes(Noise(5000)), true), 5000); });
    EXPECT_EQ(b.rx_level(), 1024);
    EXPECT_EQ(b.write(AsBytes(Noise(1500)), false), 1024);
    // The first 7 bytes make room in a full pipe; the second read asks for more than the pipe
    // holds and gets it as the blocked writer refills it.
    std::string received = Read(b, 7);
    received += Read(b, 4993);
    EXPECT_TRUE(received == Noise(5000));
    EXPECT_TRUE(Read(a, 2000, false) == Noise(1024));
  });
}

}  // namespace
}  // namespace zor::test
