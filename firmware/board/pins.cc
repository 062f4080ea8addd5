#include "board/pins.h"

#include "base/numbers.h"
#include "board/address_map.h"
#include "kernel/critical_section.h"

namespace zor {
namespace {

constexpr BusAddress kPortARegisters = kImmr + 0x10d00;
constexpr uint32_t kPortSpacing = 0x20;

BusAddress AddressOf(PinPort port, PinRegister which) {
  return kPortARegisters + ToUnderlying(port) * kPortSpacing + ToUnderlying(which);
}

}  // namespace

void PinsModify(PinPort port, PinRegister which, uint32_t pins, uint32_t value) {
  const BusAddress address = AddressOf(port, which);
  CriticalSection critical;
  bus_write32(address, (bus_read32(address) & ~pins) | (value & pins));
}

void PinsMakeInput(PinPort port, uint32_t pins) {
  PinsModify(port, PinRegister::kAssignment, pins, 0);
  PinsModify(port, PinRegister::kDirection, pins, 0);
}

void PinsMakeOutput(PinPort port, uint32_t pins) {
  PinsModify(port, PinRegister::kAssignment, pins, 0);
  PinsModify(port, PinRegister::kOpenDrain, pins, 0);
  PinsModify(port, PinRegister::kDirection, pins, pins);
}

BusAddress PinsDataRegister(PinPort port) { return AddressOf(port, PinRegister::kData); }

uint32_t PinsRead(PinPort port) { return bus_read32(PinsDataRegister(port)); }

}  // namespace zor
