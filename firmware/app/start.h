// From the boot loader's jump to the scheduler. All of this runs before the kernel: one thread of
// control, interrupts masked, the hardware watchdog served by hand.
#pragma once

#include "base/fixed_string.h"

namespace zor {

using ProductText = FixedString<7>;

// PrepareSystem, then the scheduler.
int main(int argc, const char* const* argv);

// Everything short of running the scheduler: PrepareProcessor, the banner and the checks of the
// board, PrepareKernel, and the thread "init".
void PrepareSystem(int argc, const char* const* argv);

// Reads the boot variables and arguments, and sets up the address map, the clocks and the console.
void PrepareProcessor(int argc, const char* const* argv);

// Sets up the board's input pins and initialises the kernel.
void PrepareKernel();

// Holds the boot variable "PROD" against the products that this image is for, and stores the one
// that matches in `product` unless that is null. A mismatch is only reported; the result is false
// when the variable is not set.
bool checkProduct(ProductText* product);
const char* productName();

}  // namespace zor
