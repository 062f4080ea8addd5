// The processor's clock rates, and the settings of its baud-rate generators.
#pragma once

#include <cstdint>

#include "board/address_map.h"

namespace zor {

inline constexpr BusAddress kSccr = kImmr + 0x10c80;
inline constexpr BusAddress kScmr = kImmr + 0x10c88;

// In Hz.
struct CpmClocks {
  uint32_t cpm;
  uint32_t bus;
  uint32_t quarter;
  uint32_t brg;
  uint32_t pci;
};

// Derives the rates from the clock registers and an input clock of numerator / divisor Hz.
void cpm_clock_init(uint32_t numerator, uint32_t divisor);
const CpmClocks& cpm_clocks();

inline constexpr uint32_t kBrgEnable = 0x10000;

// The register of baud-rate generator 1 to 8.
constexpr BusAddress BrgRegister(int generator) {
  return generator <= 4 ? kImmr + 0x119f0 + 4 * (generator - 1)
                        : kImmr + 0x115f0 + 4 * (generator - 5);
}

struct BaudSetting {
  uint32_t brg;    // For the generator's register, without kBrgEnable.
  uint32_t ratio;  // The transmit and receive clock ratios, for an SCC's mode register.
  uint32_t error;  // In baud; UINT32_MAX when the rate cannot be reached.
};

// The closest setting at 32, 16 or 8 clocks a bit, and the closest at 16.
BaudSetting cpm_brg_divisor(uint32_t baud);
BaudSetting cpm_brg_divisor_fixed(uint32_t baud);

}  // namespace zor
