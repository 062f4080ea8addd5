/*
 * Checks the loading of the FPGA and the code that serves it once it runs: frame interrupts, the
 * choice of reference inputs and the display of the timing planes. The flash has to be started
 * before the FPGA, and the FPGA before its interrupts or planes are used. The tests change the
 * simulated references, faults or registers, let the firmware react, and compare its state, its
 * console text or the simulated chip with what is expected.
 */
#include "sim/board/fpga.h"

#include <gtest/gtest.h>

#include "board/fpga/interrupt.h"
#include "board/fpga/references.h"
#include "board/fpga/registers.h"
#include "board/fpga/timing_planes.h"
#include "board/front_panel/leds.h"
#include "kernel/timer.h"
#include "sim/board/boot_flash.h"
#include "sim/board/factory_flash.h"
#include "tests/support/board_start.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

using Bytes = std::vector<uint8_t>;

class FpgaTest : public testing::Test {
 protected:
  // Lets the reference supervision run once. Returns the sources of REF50 and REF60.
  std::pair<uint32_t, uint32_t> Supervise(const char* input1, const char* input2) {
    EXPECT_EQ(rig.Control(std::string("reference 1 ") + input1), "ok");
    EXPECT_EQ(rig.Control(std::string("reference 2 ") + input2), "ok");
    // A single call does not reach the supervision; 26 calls take it through one run. The inputs
    // must be set before that, and the registers are read after it.
    for (int pass = 0; pass < 26; ++pass) updateStatusLeds();
    ledTick();
    return {fpga.Register(0x1c54), fpga.Register(0x1c58)};
  }

  // Must stay first, because the two references below point into it.
  KernelRig rig;
  sim::Fpga& fpga = rig.top().device<sim::Fpga>();
  sim::VideoReferences& references = rig.rack().device<sim::VideoReferences>();
};

TEST_F(FpgaTest, DecodesRunsWhereverTheyFall) {
  Bytes across_reads(1023);
  // Neighbouring bytes differ here, so the filler itself contains no run.
  for (size_t i = 0; i < across_reads.size(); ++i) across_reads[i] = i % 2;
  const auto with = [](Bytes bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
  };
  // Two equal bytes are followed by a count of further ones: B B 3 gives 2 + 3 = 5. After a count
  // the search begins afresh, so B B 0 B gives three. A file that ends before the count yields
  // only the first byte of the pair. In the long case the first 7 is byte 1024 and the second byte
  // 1025, and 255 gives the longest run, 257.
  const std::pair<Bytes, Bytes> kCases[] = {
      {{'A', 'B', 'B', 3, 'C'}, {'A', 'B', 'B', 'B', 'B', 'B', 'C'}},
      {{'B', 'B', 0, 'B'}, {'B', 'B', 'B'}},
      {{0, 'B', 'B'}, {0, 'B'}},
      {with(across_reads, {7, 7, 255}), with(across_reads, Bytes(257, 7))},
      {sim::EncodeRuns(sim::FactoryFpgaDesign()), sim::FactoryFpgaDesign()},
  };
  const auto image = rig.top().device<sim::BootFlash>().chips().contents().subspan(0x40000);
  rig.Run([&] {
    StartFlash();
    for (const auto& [file, design] : kCases) {
      // The flash is started once, and only the image directory in it is replaced for each case.
      CopyBytes(image, sim::MakeImageDirectory({{"fpga", file}}));
      EXPECT_TRUE(StartFpga());
      EXPECT_EQ(fpga.configuration(), design);
    }
  });
}

TEST_F(FpgaTest, EachLoadFailureIsNamedAndTriedThreeTimes) {
  using enum sim::Fpga::Fault;
  const std::pair<sim::Fpga::Fault, const char*> kCases[] = {
      {kIgnoresProgram, "FPGA init pin is hi, FPGA not responding to program"},
      {kRejectsData, "FPGA init pin is low, FPGA programming failed\r\n\r\nloaded 1 bytes"},
      {kNeverDone, "FPGA done pin is low, FPGA programming failed"},
      {kNeverRuns, "Xilinx ready reg incorrect"},
  };
  for (const auto& [fault, message] : kCases) {
    fpga.set_fault(fault);
    // The fault outlasts the power cycle, while the flash has to be started again before the FPGA
    // can be loaded.
    rig.PowerCycle();
    rig.Run(StartFlash);
    rig.Run([] { EXPECT_FALSE(StartFpga()); });
    // One message for each attempt. Read() returns only what is new, so earlier cases do not
    // count.
    EXPECT_EQ(CountOf(rig.console().Read(), message), 3u) << message;
  }
}

// The hooks are given lambdas without captures, so what they record must have static storage, as
// the two counters in the test do.
std::string pulses;

TEST_F(FpgaTest, EveryFrameHasItsSyncThenItsDecideUnderOneIndex) {
  pulses.clear();
  rig.Run([&] {
    StartFlashAndFpga();
    ref50_sync_hook.Set([] { pulses += {'S', static_cast<char>('a' + currentRef50())}; });
    ref50_decide_hook.Set([] { pulses += {'D', static_cast<char>('a' + currentRef50())}; });
    static int syncs60, decides60;
    ref60_sync_hook.Set([] { ++syncs60; });
    ref60_decide_hook.Set([] { ++decides60; });
    initFpgaInterrupts();
    kthread_sleep_ms(100);
    // Drops what the first 100 ms recorded, so that start-up does not affect the counts.
    syncs60 = decides60 = 0;
    pulses.clear();
    kthread_sleep_ms(1999);
    EXPECT_EQ(syncs60, 60);
    EXPECT_EQ(decides60, 60);
  });
  // REF50 has 25 frames a second and each adds four characters, which makes 200 in two seconds.
  EXPECT_GE(pulses.size(), 200u);
  std::string one_second;
  for (char index = 'a'; index < 'a' + 25; ++index) one_second += {'S', index, 'D', index};
  // The recording may begin at any point of the cycle. It must therefore be found somewhere in
  // four cycles, 400 characters, which leaves room for any starting place.
  EXPECT_TRUE(Contains(one_second + one_second + one_second + one_second, pulses)) << pulses;
}

TEST_F(FpgaTest, AFrozenFrameIndexIsCountedOnAfterThreeSeconds) {
  rig.Run([&] {
    StartFlashAndFpga();
    initFpgaInterrupts();
    const auto wait_frames = [&](int count) {
      const int64_t end = references.ref50.frames() + count;
      while (references.ref50.frames() < end) kthread_sleep_ms(1);
      // Gives the interrupt of the last frame time to be handled before the index is read.
      kthread_sleep_ms(1);
    };
    do wait_frames(1);
    while (currentRef50() != 7);
    references.ref50.FreezeIndex(true);
    // Three seconds are 75 frames. After 74 the frozen index still stands.
    wait_frames(74);
    EXPECT_EQ(currentRef50(), 7);
    wait_frames(3);
    // The frames missed while it stood are made up for: 7 + 77 is 84, and 84 modulo 25 is 9.
    EXPECT_EQ(currentRef50(), (7 + 77) % 25);
    // Puts the count at 24 while no index can be read, so the next frame must wrap to 0.
    checkReferences(24, kNoFrameIndex);
    wait_frames(1);
    EXPECT_EQ(currentRef50(), 0);
    references.ref50.FreezeIndex(false);
    wait_frames(1);
    EXPECT_EQ(currentRef50(), references.ref50.index());
    EXPECT_EQ(currentRef60(), references.ref60.index());
  });
}

TEST_F(FpgaTest, EachReferenceTakesASuitableInputAndStaysWithIt) {
  using Sources = std::pair<uint32_t, uint32_t>;
  rig.Run([&] {
    StartFlashAndFpga();
    ledInit();
    timing_plane_reference_hook.Set([](int) { return 0; });
    EXPECT_EQ(Supervise("none", "none"), Sources(2, 3));
    EXPECT_TRUE(fpga.led(5) && fpga.led(7) && !fpga.led(4) && !fpga.led(6));
    // Source 0 is input 1 and source 1 is input 2; 2 and 3 mean free running. Each reference finds
    // its standard here, although the inputs are in the opposite order.
    EXPECT_EQ(Supervise("ntsc", "pal"), Sources(1, 0));
    EXPECT_TRUE(fpga.led(6) && !fpga.led(5) && !fpga.led(7));
    // Input 1 now suits REF50 as well, but it keeps input 2. REF60 has lost its input and runs
    // free.
    EXPECT_EQ(Supervise("pal", "pal"), Sources(1, 3));
    EXPECT_EQ(Supervise("8", "25"), Sources(0, 3));
    EXPECT_FALSE(fpga.led(7)) << "no plane needs 60 Hz";
    showReferences();
  });
  EXPECT_TRUE(rig.console().WaitFor(
      "    1       HD 720 60Hz Progressive    \r\n"
      "    2       Non-Supported Reference: Unknown5                   \r\n\r\n\r\n"
      "Timing Plane   Reference\r\n"
      "      1       Reference Input 1\r\n      2       Free Running 60Hz\r\n",
      1s));
}

TEST_F(FpgaTest, TimingPlanesAreDecodedAndDuplicatesAreInactive) {
  rig.Run([&] {
    StartFlashAndFpga();
    initTimingPlanes();
    EXPECT_EQ(readTimingPlane(3), (TimingPlaneStatus{true, 1, 1, 0, 3, 0x91}));
    // Registers count planes from 0 and the display from 1. These writes make plane 2 equal to
    // plane 1, so it is shown as inactive, and give plane 4 a format without a name, which is
    // printed as the bare number 77.
    FpgaWrite(FPGA_PLANE_SCAN, 1, 0);
    FpgaWrite(FPGA_PLANE_FORMAT, 1, 0x160);
    FpgaWrite(FPGA_PLANE_FORMAT, 2, 0xc1);
    FpgaWrite(FPGA_PLANE_FORMAT, 3, 77);
    showTimingPlanes();
  });
  EXPECT_TRUE(rig.console().WaitFor(
      "  1   yes      625       Interlaced     Frame       625\r\n"
      "  2   no       625       Interlaced     Frame       625\r\n"
      "  3   yes      60Hz      Interlaced     Frame       1080i 60Hz\r\n"
      "  4   yes      525       Progressive    Frame       77 microseconds\r\n",
      1s));
}

}  // namespace
}  // namespace zor::test
