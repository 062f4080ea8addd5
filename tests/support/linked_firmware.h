#pragma once

namespace zor::test {

// Puts every static of the firmware that is linked into this program back as it was when the
// program started, just after the static constructors.
void ResetLinkedFirmware();

// For tests that call the firmware without a rack: connects it to a machine that has a clock but
// no bus and no threads. That is enough for critical sections, the time functions and printing,
// which goes to standard output. Every test starts like this.
void AttachBareMachine();

}  // namespace zor::test
