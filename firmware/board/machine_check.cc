/*
 * Turns the machine check on and off and prints the bus-error registers, which keep their contents
 * until enableMachineCheck() clears them.
 */
#include "board/machine_check.h"

#include "arch/cpu.h"
#include "board/address_map.h"
#include "kernel/console.h"

namespace zor {
namespace {

constexpr BusAddress kTescr1 = kImmr + 0x10040;
constexpr BusAddress kTescr2 = kImmr + 0x10044;
constexpr BusAddress kLocalTescr1 = kImmr + 0x10048;
constexpr BusAddress kLocalTescr2 = kImmr + 0x1004c;
constexpr uint32_t kTescr1ErrorBits = 0xffff1f00;

}  // namespace

void enableMachineCheck() {
  // The old errors are cleared by writing ones, before the check is enabled, so that it starts
  // with an empty record.
  bus_write32(kTescr1, kTescr1ErrorBits);
  bus_write32(kTescr2, UINT32_MAX);
  bus_write32(kLocalTescr1, kTescr1ErrorBits);
  bus_write32(kLocalTescr2, UINT32_MAX);
  cpu_enable_machine_check(true);
}

void disableMachineCheck() { cpu_enable_machine_check(false); }

void machineCheckReport() {
  // Comes first, so that a bus error during the report does not raise another machine check.
  disableMachineCheck();
  kprintf("MACHINE CHECK: TESCR1=%08x TESCR2=%08x L_TESCR1=%08x L_TESCR2=%08x\n",
          bus_read32(kTescr1), bus_read32(kTescr2), bus_read32(kLocalTescr1),
          bus_read32(kLocalTescr2));
}

}  // namespace zor
