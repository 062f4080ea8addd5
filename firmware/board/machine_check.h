// Whether an access that nothing answers is fatal.
#pragma once

namespace zor {

// Also clears the record of earlier bus errors.
void enableMachineCheck();
void disableMachineCheck();

// Disables the machine check and prints the bus-error registers.
void machineCheckReport();

}  // namespace zor
