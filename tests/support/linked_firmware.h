#pragma once

#include "arch/host/machine.h"

namespace zor::test {

// Puts every static of the firmware that is linked into this program back as it was when the
// program started, just after the static constructors.
void ResetLinkedFirmware();

// For tests that call the firmware without a rack: connects it to a machine that has a clock but
// no bus and no threads. That is enough for critical sections, the time functions and printing,
// which goes to standard output. Every test starts like this.
void AttachBareMachine();

// Connects it to the processor of a rack, and returns the one that it was last connected to.
void AttachLinkedFirmware(host::Machine& machine);
host::Machine& LinkedMachine();

}  // namespace zor::test
