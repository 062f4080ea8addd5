/*
 * Reads PHY registers by driving a clock pin and a data pin of port C by hand. miiRead() sends the
 * preamble and header, releases the data line, waits for the PHY to pull it low, shifts in the
 * value and takes the line back. Timing comes from busy loops.
 */
#include "board/switch/mii.h"

#include "arch/cpu.h"
#include "board/pins.h"
#include "kernel/console.h"

namespace zor {
namespace {

constexpr PinPort kPort = PinPort::kC;

struct MiiPins {
  uint32_t clock;
  uint32_t data;
};
constexpr MiiPins kBuses[kMiiBuses] = {{0x4000000, 0x8000000}, {0x100000, 0x200000}};

constexpr int kPreambleBits = 32;
constexpr int kHeaderBits = 14;
// Register 1 gives 0b01'10'10000'00001, sent from the top bit down.
constexpr unsigned kReadPhy16 = 0b01'10'10000'00000;  // start, read, address; then the register
constexpr unsigned kRegisterMask = 0x1f;
constexpr int kValueBits = 16;
constexpr int kTurnaroundPolls = 800;
constexpr uint32_t kHalfCycleLoops = 400;
constexpr uint32_t kHeaderHalfCycleLoops = 200;

void PulseClock(const MiiPins& pins, uint32_t loops_high, uint32_t loops_low) {
  PinsWrite(kPort, pins.clock, true);
  cpu_delay_loops(loops_high);
  PinsWrite(kPort, pins.clock, false);
  cpu_delay_loops(loops_low);
}

void SendHeader(const MiiPins& pins, unsigned header) {
  PinsMakeOutput(kPort, pins.clock | pins.data);
  PinsModify(kPort, PinRegister::kData, pins.clock | pins.data, pins.data);
  for (int i = 0; i < kPreambleBits; ++i) PulseClock(pins, kHalfCycleLoops, kHalfCycleLoops);
  for (int bit = kHeaderBits - 1; bit >= 0; --bit) {
    PinsWrite(kPort, pins.data, header >> bit & 1);
    // The data bit settles while the clock is low, before the rising edge of PulseClock().
    cpu_delay_loops(kHeaderHalfCycleLoops);
    PulseClock(pins, kHeaderHalfCycleLoops, 0);
  }
}

// Hands the data line to the PHY, which answers by pulling it low.
bool TurnAround(const MiiPins& pins) {
  PinsMakeInput(kPort, pins.data);
  cpu_delay_loops(kHalfCycleLoops);
  PulseClock(pins, kHalfCycleLoops, 0);
  for (int poll = 0; poll < kTurnaroundPolls; ++poll) {
    if (!PinIsHigh(kPort, pins.data)) return true;
  }
  return false;
}

}  // namespace

void miiInitPins() {
  for (const MiiPins& pins : kBuses) {
    PinsWrite(kPort, pins.clock | pins.data, false);
    PinsMakeOutput(kPort, pins.clock | pins.data);
  }
}

int miiRead(int bus, unsigned reg) {
  const MiiPins& pins = kBuses[bus];
  SendHeader(pins, kReadPhy16 | (reg & kRegisterMask));
  if (!TurnAround(pins)) {
    printf("Turn Around Timeout (%d)\n\r", 1);
    // The data pin is still an input here; the next SendHeader() makes it an output again.
    return -1;
  }
  int value = 0;
  for (int i = 0; i < kValueBits; ++i) {
    PulseClock(pins, kHalfCycleLoops, kHalfCycleLoops);
    // The first bit read ends up as bit 15. Sixteen bits never reach the sign of an int, so -1
    // cannot be a register's value.
    value = value << 1 | PinIsHigh(kPort, pins.data);
  }
  PinsWrite(kPort, pins.clock | pins.data, true);
  PinsMakeOutput(kPort, pins.data);
  return value;
}

}  // namespace zor
