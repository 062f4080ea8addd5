/*
 * Exercises the LEDs, the buzzer, the four-character display, the buttons and the shared port C
 * pins on a simulated board. Each test runs its body as kernel code through the rig, calls the
 * panel's functions and reads the outcome back from the simulated devices or the console. LED and
 * message time passes by explicit tick calls and button time by Poll, so the expected patterns are
 * exact.
 */
#include <gtest/gtest.h>

#include "board/front_panel/board_status.h"
#include "board/front_panel/buzzer.h"
#include "board/front_panel/display.h"
#include "board/front_panel/font.h"
#include "board/front_panel/leds.h"
#include "board/pins.h"
#include "board/switch/mii.h"
#include "kernel/timer.h"
#include "sim/board/fpga.h"
#include "sim/board/front_display.h"
#include "sim/board/parallel_ports.h"
#include "tests/support/board_start.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

static_assert(GlyphOf('A') == Glyph{0x04, 0x0a, 0x1f, 0x11, 0x11});
static_assert(Turned(GlyphOf('<')) == GlyphOf('>'));

class FrontPanelTest : public testing::Test {
 protected:
  // An LED over the next ticks: '#' for lit.
  std::string Watch(unsigned led, int ticks) {
    std::string seen;
    while (ticks-- > 0) {
      ledTick();
      seen += fpga.led(static_cast<int>(led)) ? '#' : '.';
    }
    return seen;
  }

  static void Poll(int passes) {
    while (passes-- > 0) {
      pollBoardStatus();
      kthread_sleep_us(4500);
    }
  }

  KernelRig rig;
  sim::Fpga& fpga = rig.top().device<sim::Fpga>();
  sim::FrontDisplay& display = rig.top().device<sim::FrontDisplay>();
};

TEST_F(FrontPanelTest, LedsAndBuzzerKeepTheirTimes) {
  rig.Run([&] {
    StartFlashAndFpga();
    ledInit();
    EXPECT_EQ(Watch(21, 1001), std::string(1000, '#') + ".");
    ledOn(kLedCount);
    ledFlash(3, 14ms);
    EXPECT_EQ(Watch(3, 4), "##..");
    ledBlink(3, 15ms, 10ms);
    EXPECT_EQ(Watch(3, 12), "...###...###");
    ledOff(3);
    EXPECT_EQ(Watch(3, 1), ".");
    EXPECT_EQ(fpga.Register(0x1c00), 0u);

    buzzerInit();
    buzzerOnFor(500ms);
    // The samples fall at about 490 and 980 ms, either side of the 500 ms asked for.
    for (const bool sounding : {true, false}) {
      kthread_sleep_ms(490);
      buzzerUpdate();
      EXPECT_EQ(fpga.buzzer(), sounding);
    }
  });
}

TEST_F(FrontPanelTest, EveryCharacterCanBeReadOffTheDisplay) {
  rig.Run([&] {
    frontDisplayInit();
    EXPECT_EQ(display.text(), "ZOR ");
    for (const char c : kFontCharacters) {
      // '#' has no glyph and shows as a blank, and a text of three is padded to four.
      frontDisplayText(std::string{c, '#', '1'});
      EXPECT_EQ(display.text(), (std::string{c, ' ', '1', ' '}));
    }
  });
}

TEST_F(FrontPanelTest, AMessageScrollsOnceAndTheMainTextReturns) {
  std::string seen;
  rig.Run([&] {
    frontDisplayInit();
    frontDisplayText("MAIN");
    int tick = 0;
    display.OnRedraw(
        [&](const std::string& text) { seen += std::to_string(tick) + ":" + text + "|"; });
    frontDisplayMessage("hello");
    while (++tick < 600) frontDisplayTick();
    // The callback refers to tick, which ends with this body, while the display lives on.
    display.OnRedraw(nullptr);
  });
  // The first step comes after 201 ticks and the later ones 41 apart (242, 283, 324, 365); the
  // returned main text is drawn again 201 ticks after that.
  EXPECT_EQ(seen, "0:hell|201:ello|242:llo |283:lo  |324:o   |365:MAIN|566:MAIN|");
}

TEST_F(FrontPanelTest, ButtonsActOncePerPressAndOnlyWhenHeld) {
  static int take_overs;
  take_overs = 0;
  rig.Run([&] {
    frontDisplayInit();
    force_take_control_hook.Set([] { ++take_overs; });
    frame_display_text_hook.Set([] { return "NAME"; });
    // 390 passes stay short of the hold time; 900 exceed it more than twice over and still count
    // one take-over. The pass after the release ends the first press, so that the two do not add
    // up.
    for (const int passes : {390, 900}) {
      rig.Control("button control press");
      Poll(passes);
      EXPECT_EQ(take_overs, passes > 400);
      rig.Control("button control release");
      Poll(1);
    }

    rig.Control("button name press");
    Poll(1);
    EXPECT_EQ(display.text(), "NAME");
    // The button is still down, so a second pass that acted on it again would put NAME back.
    frontDisplayText("MAIN");
    Poll(1);
    EXPECT_EQ(display.text(), "MAIN");

    rig.Control("button reset press");
    Poll(399);
    rig.Control("button reset release");
    Poll(1000);
  });
  EXPECT_EQ(CountOf(rig.console().text(), "Card about to reset"), 1u);
  rig.Control("button reset press");
  EXPECT_FALSE(rig.TryRun([] { Poll(1000); }));
  EXPECT_EQ(CountOf(rig.console().text(), "Resetting Control Card..."), 1u);
  EXPECT_EQ(rig.top().starts(), 2);
}

// The display and the MII buses share port C with pins that other threads change, and a change
// made while a drawing thread is interrupted must survive it.
TEST_F(FrontPanelTest, PinsThatOtherThreadsChangeAreNeverPutBack) {
  const sim::ParallelPort& port_c = rig.top().device<sim::ParallelPorts>().c;
  rig.Run([&] {
    constexpr uint32_t kOtherPin = 0x1;
    constexpr int kUrgent = 10;
    frontDisplayInit();
    miiInitPins();
    PinsWrite(PinPort::kC, kOtherPin, false);
    PinsMakeOutput(PinPort::kC, kOtherPin);
    bool high = false;
    bool done = false;
    int changes = 0;
    int undone = 0;
    KernelRig::Spawn(kUrgent, [&] {
      for (; !done; ++changes) {
        // Compared before the next change: a pin that differs from this thread's last write was
        // put back by a drawing or an MII access.
        if (((port_c.outputs() & kOtherPin) != 0) != high) ++undone;
        high = !high;
        PinsWrite(PinPort::kC, kOtherPin, high);
        kthread_sleep_us(300);
      }
    });
    for (int i = 0; i < 100; ++i) {
      frontDisplayText(i % 2 ? "ABCD" : "WXYZ");
      miiRead(i % kMiiBuses, 1);
    }
    // The thread refers to locals of this body, so it has to end before they do; 1 ms outlasts its
    // 300 us sleep.
    done = true;
    kthread_sleep_ms(1);  // the other thread ends
    EXPECT_GT(changes, 40);
    EXPECT_EQ(undone, 0);
  });
}

}  // namespace
}  // namespace zor::test
