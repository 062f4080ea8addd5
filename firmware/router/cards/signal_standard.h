// Video standards as the cards detect them: the serial data rate in Mb/s.
#pragma once

#include <array>
#include <cstdint>

namespace zor {

inline constexpr uint16_t kStandardNoLock = 0;
inline constexpr uint16_t kStandardUndetermined = 1;
inline constexpr uint16_t kStandardHd = 1485;
inline constexpr uint16_t kStandard3G = 2970;

inline constexpr std::array<uint16_t, 8> STANDARD_RATES = {
    143, 177, 270, 360, 540, kStandardHd, kStandard3G, kStandardUndetermined};

// The status register of one signal.
inline constexpr uint16_t kSignalBypassed = 0x01;
inline constexpr uint16_t kSignalLocked = 0x02;

constexpr uint16_t DecodeStandard(uint16_t status) {
  constexpr int kRateShift = 3;
  if ((status & (kSignalBypassed | kSignalLocked)) != kSignalLocked) return kStandardNoLock;
  return STANDARD_RATES[(status >> kRateShift) % STANDARD_RATES.size()];
}

}  // namespace zor
