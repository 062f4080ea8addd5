// Register access to the switch chips over their bit-banged SPI bus. Private to board/switch.
// Callers hold the switch lock. A read that has to wait for its chip lets others have the lock in
// between.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kernel/mutex.h"

namespace zor {

struct SwitchRegister {
  uint8_t page;
  uint8_t address;
  uint8_t bytes;  // 1 to 8
};

// Serialises the bus, and guards the link states and departure counts.
extern kthread_mutex_t switch_lock;

// Holds `switch_lock` for a scope, at the priority floor: a change of control waits for it in the
// thread that serves the frame pulses.
class SwitchGuard : Pinned {
 public:
  SwitchGuard();
  ~SwitchGuard();
};

void InitSwitchSpiPins();

void bcm_write(int chip, SwitchRegister reg, uint64_t value);

// Returns nothing if the chip does not answer.
std::optional<uint64_t> bcm_read(int chip, SwitchRegister reg);

// Tries bcm_read() three times, and complains on the console if all fail.
std::optional<uint64_t> ReadSwitchWithRetries(int chip, SwitchRegister reg);

// Reads into `bytes`, most significant first. If the chip does not answer it complains, and
// returns whatever is on the bus.
void bcm_read_bytes(int chip, uint8_t page, uint8_t address, std::span<uint8_t> bytes);

}  // namespace zor
