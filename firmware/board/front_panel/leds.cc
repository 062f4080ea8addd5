/*
 * Keeps a small state record for each LED and turns the records into one bit mask per tick. The
 * setters only rewrite a record through Change(); the hardware sees nothing until ledTick() steps
 * the records and writes the mask to the FPGA. Time is counted in calls of ledTick(), so a slower
 * caller stretches flashes and blinks. The setters and ledTick() share the records under a
 * critical section.
 */
#include "board/front_panel/leds.h"

#include <array>
#include <cstdint>

#include "board/fpga/registers.h"
#include "kernel/critical_section.h"

namespace zor {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kTickPeriod{5};
constexpr milliseconds kLampTest{5000};

enum class State : uint8_t { kOff, kOn, kTimed, kBlinking };

struct LedRecord {
  State state;
  uint16_t on_ticks;
  uint16_t off_ticks;
  bool dark_phase;
  uint16_t phase_ticks;

  // Returns whether the LED is lit for this tick.
  bool Step() {
    switch (state) {
      case State::kOff:
        return false;
      case State::kOn:
        return true;
      case State::kTimed:
        if (on_ticks > 0) {
          --on_ticks;
          return true;
        }
        state = State::kOff;
        return false;
      case State::kBlinking:
        return StepBlink();
    }
    *this = {};
    return false;
  }

  // A cycle takes on_ticks + off_ticks + 1 calls, as the call that ends the dark phase is dark
  // too. With 3 on and 2 off, a zeroed record gives three dark calls, then three lit ones.
  bool StepBlink() {
    if (!dark_phase && phase_ticks == 0) {
      dark_phase = true;
      phase_ticks = off_ticks;
    }
    if (phase_ticks > 0) {
      --phase_ticks;
      return !dark_phase;
    }
    dark_phase = false;
    phase_ticks = on_ticks;
    return false;
  }
};

// Under a critical section: with a mutex, the main loop could keep a take waiting for its LED.
std::array<LedRecord, kLedCount> leds;

// The result holds up to 65535 ticks, about 327 seconds. 12 ms becomes 2 ticks, 4 ms none.
uint16_t Ticks(milliseconds time) { return static_cast<uint16_t>(time / kTickPeriod); }

void Change(unsigned led, State state, milliseconds on = {}, milliseconds off = {}) {
  if (led >= kLedCount) return;
  CriticalSection masked;
  // The blink phase is left alone, so repeating the same blink does not restart it.
  leds[led].state = state;
  leds[led].on_ticks = Ticks(on);
  leds[led].off_ticks = Ticks(off);
}

}  // namespace

void ledInit() { leds.fill({State::kTimed, Ticks(kLampTest), 0, false, 0}); }

void ledOn(unsigned led) { Change(led, State::kOn); }
void ledOff(unsigned led) { Change(led, State::kOff); }
void ledSet(unsigned led, bool on) { Change(led, on ? State::kOn : State::kOff); }
void ledFlash(unsigned led, milliseconds time) { Change(led, State::kTimed, time); }

void ledBlink(unsigned led, milliseconds on, milliseconds off) {
  Change(led, State::kBlinking, on, off);
}

void ledTick() {
  uint32_t lit = 0;
  {
    CriticalSection masked;
    for (unsigned led = 0; led < kLedCount; ++led) {
      if (leds[led].Step()) lit |= 1u << led;
    }
  }
  FpgaWrite(FPGA_LEDS, lit);
}

}  // namespace zor
