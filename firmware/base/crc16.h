#pragma once

#include <cstdint>

#include "base/bytes.h"

namespace zor {

// Shifts `bytes` into `crc`, polynomial 0x1021. This is the shift-in form with no zero bytes
// appended, not the common direct one: "abc" gives 0x1ee4 from 0. Peers and flash images depend
// on it.
uint16_t crc16_update(uint16_t crc, ByteSpan bytes);

}  // namespace zor
