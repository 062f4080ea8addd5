// The layout of the battery SRAM: a header, the route memory, and a data area for other users.
#pragma once

#include <cstdint>

namespace zor {

inline constexpr uint32_t kNvTableDestinations = 1744;
// Word indexes. Destination d has its source at kNvTableLevel0 + d and its redundancy mode at
// kNvTableLevel1 + d.
inline constexpr uint32_t kNvTableLevel0 = 32;
inline constexpr uint32_t kNvTableLevel1 = kNvTableLevel0 + kNvTableDestinations;
inline constexpr uint32_t kNvTableDataArea = kNvTableLevel1 + kNvTableDestinations;
inline constexpr uint16_t kNvTableNoSource = 0xffff;

// Converts a table of older firmware, resets one whose conversion was interrupted, and stamps the
// header with this firmware's version. Call after sramInit(), before the route memory is used.
void nvTableUpgrade();

}  // namespace zor
