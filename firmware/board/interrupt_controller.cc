// The kernel's access to the interrupt controller; see kernel/board_support.h.

#include "arch/cpu.h"
#include "board/address_map.h"
#include "kernel/board_support.h"

namespace zor {
namespace {

constexpr BusAddress kPendingHigh = kImmr + 0x10c08;
constexpr BusAddress kPendingLow = kImmr + 0x10c0c;
constexpr BusAddress kMaskHigh = kImmr + 0x10c1c;
constexpr BusAddress kMaskLow = kImmr + 0x10c20;

}  // namespace

// The upper 32 sources go to the high register. The two writes are separate, so for a moment only
// the low half is new.
void setInterruptMask(InterruptSet enabled) {
  bus_write32(kMaskLow, static_cast<uint32_t>(enabled));
  bus_write32(kMaskHigh, static_cast<uint32_t>(enabled >> 32));
}

InterruptSet readInterruptPending() {
  const uint32_t low = bus_read32(kPendingLow);
  // Widened before the shift: high word 0x1 and low word 0x2 give 0x100000002.
  return InterruptSet{bus_read32(kPendingHigh)} << 32 | low;
}

}  // namespace zor
