// The processor's parallel ports. Many drivers share a port's registers, so every change here is
// one indivisible read-modify-write. `pins` is a mask.
#pragma once

#include <cstdint>

#include "arch/bus_address.h"

namespace zor {

enum class PinPort { kA, kB, kC, kD };

enum class PinRegister : uint32_t {
  kDirection = 0x00,   // 1: output.
  kAssignment = 0x04,  // 1: dedicated function.
  kOptions = 0x08,     // Which dedicated function.
  kOpenDrain = 0x0c,
  kData = 0x10,
};

// Gives the bits `pins` of a register the values that they have in `value`.
void PinsModify(PinPort port, PinRegister which, uint32_t pins, uint32_t value);

// Make pins general-purpose inputs, or general-purpose push-pull outputs.
void PinsMakeInput(PinPort port, uint32_t pins);
void PinsMakeOutput(PinPort port, uint32_t pins);

// For a bit-banged bus that makes many changes within one critical section of its own.
BusAddress PinsDataRegister(PinPort port);

uint32_t PinsRead(PinPort port);
inline bool PinIsHigh(PinPort port, uint32_t pin) { return (PinsRead(port) & pin) != 0; }

inline void PinsWrite(PinPort port, uint32_t pins, bool high) {
  PinsModify(port, PinRegister::kData, pins, high ? pins : 0);
}

}  // namespace zor
