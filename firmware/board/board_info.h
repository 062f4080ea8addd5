// What the boot loader says about this board. main sets it all before the kernel starts.
#pragma once

#include <cstdint>

#include "base/fixed_string.h"

namespace zor {

// 1 for "1", 2 to 7 for "A" to "F", 8 for any other text, 0 when "BRDREV" is not set.
extern int boardRevision;
extern FixedString<15> boardRevisionText;
extern int boardBuild;
extern uint32_t memorySize;
extern uint32_t busClockHz;

// The first character of the revision in upper case, which decides how the battery SRAM and the
// timekeeper are wired to the bus.
char boardWiring();

// Up to revision "D" the boot loader leaves the internal registers where reset put them, and the
// flash has a smaller window.
bool IsEarlyBoard();

inline void boardStartupHook() {}
inline bool boardCardAvailableSupported() { return true; }

}  // namespace zor
