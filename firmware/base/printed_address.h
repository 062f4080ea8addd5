#pragma once

#include <cstdint>

namespace zor {

// The number that "%p" shows for `pointer`. The processor port supplies this: on the board it is
// the address, and on the host one that is the same in every run.
uint32_t PrintedAddress(const void* pointer);

}  // namespace zor
