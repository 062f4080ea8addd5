// The two bit-banged management buses, each with one PHY: bus 0 for the rear network socket and
// bus 1 for the front one. Only the thread "bcm" reads them.
#pragma once

namespace zor {

inline constexpr int kMiiBuses = 2;

void miiInitPins();

// Returns the value of one of the PHY's 32 registers, or -1 if it does not answer.
int miiRead(int bus, unsigned reg);

}  // namespace zor
