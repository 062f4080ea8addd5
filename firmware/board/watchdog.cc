/*
 * Pulses a strobe pin for as long as `serving` is set; after watchdogStop() kicks return without a
 * pulse.
 */
#include "board/watchdog.h"

#include "arch/cpu.h"
#include "board/machine_check.h"
#include "board/pins.h"
#include "kernel/console.h"

namespace zor {
namespace {

constexpr uint32_t kStrobePin = 0x2000000;

volatile bool serving = true;

}  // namespace

void watchdogEnable() {
  PinsMakeOutput(PinPort::kC, kStrobePin);
  serving = true;
  watchdogKick();
}

void watchdogKick() {
  if (!serving) return;
  PinsWrite(PinPort::kC, kStrobePin, true);
  PinsWrite(PinPort::kC, kStrobePin, false);
}

void watchdogStop() { serving = false; }

void rtx_reset() {
  puts("rtx_reset entered !!!!!");
  disableMachineCheck();
  // Must precede the halt, or a kick from an interrupt could still hold off the reset.
  watchdogStop();
  cpu_halt();
}

}  // namespace zor
