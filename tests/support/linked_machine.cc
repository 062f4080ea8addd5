/*
 * Connects the firmware to a host::Machine, either a rack's or a stub that has only a clock, and
 * remembers the rack's for LinkedMachine.
 */
#include <cstdio>
#include <cstdlib>

#include "arch/host/machine.h"
#include "kernel/console.h"
#include "kernel/time.h"
#include "tests/support/linked_firmware.h"

namespace zor::test {
namespace {

host::Machine* attached;

}  // namespace

void AttachLinkedFirmware(host::Machine& machine) {
  attached = &machine;
  host::Attach(machine);
}

// Needs an earlier AttachLinkedFirmware; attaching the bare machine does not change the result.
host::Machine& LinkedMachine() { return *attached; }

void AttachBareMachine() {
  constexpr int64_t kTimeBasePeriodNs = 40;
  static host::Machine machine;
  // The machine is static and used again, so each call wipes what the last test left.
  machine = {};
  machine.horizon_ns = INT64_MAX;
  machine.time_base_period_ns = kTimeBasePeriodNs;
  machine.read = [](host::Machine&, uint32_t, unsigned) { return 0U; };
  machine.write = [](host::Machine&, uint32_t, unsigned, uint32_t) {};
  machine.halt = [](host::Machine&) { std::abort(); };
  host::Attach(machine);
  // A period of 40 ns makes 25,000,000 ticks per second.
  tb_set_frequency(1'000'000'000 / kTimeBasePeriodNs);
  cn_set_device([](uint8_t byte) {
    if (byte != '\r') std::fputc(byte, stdout);
    if (byte == '\n') std::fflush(stdout);
  });
}

}  // namespace zor::test
