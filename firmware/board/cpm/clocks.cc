#include "board/cpm/clocks.h"

#include <initializer_list>

#include "arch/cpu.h"
#include "base/numbers.h"

namespace zor {
namespace {

constexpr uint32_t kLargestDivisor = 4096;
constexpr uint32_t kPrescaler = 16;

enum RatioCode : uint32_t { kRatio8 = 1, kRatio16 = 2, kRatio32 = 3 };

CpmClocks clocks;

BaudSetting Encode(uint32_t divisor, bool prescaled, RatioCode ratio, uint32_t error) {
  return {(divisor - 1) << 1 | (prescaled ? 1 : 0), ratio << 14 | ratio << 16, error};
}

BaudSetting Search(uint32_t baud, std::initializer_list<RatioCode> ratios) {
  BaudSetting best = Encode(kLargestDivisor, true, kRatio32, UINT32_MAX);
  if (baud == 0) return best;
  for (const RatioCode ratio : ratios) {
    for (const bool prescaled : {true, false}) {
      const uint32_t clocks_per_bit = (4U << ratio) * (prescaled ? kPrescaler : 1);
      const auto divisor = static_cast<uint32_t>(
          DivideRounded(uint64_t{clocks.brg}, uint64_t{baud} * clocks_per_bit));
      if (divisor >= 1 && divisor <= kLargestDivisor) {
        const uint32_t achieved = clocks.brg / (clocks_per_bit * divisor);
        const uint32_t error = achieved > baud ? achieved - baud : baud - achieved;
        if (error < best.error) best = Encode(divisor, prescaled, ratio, error);
      }
      if (best.error <= baud / 100) break;
    }
  }
  return best;
}

}  // namespace

void cpm_clock_init(uint32_t numerator, uint32_t divisor) {
  const uint32_t scmr = bus_read32(kScmr);
  const uint32_t sccr = bus_read32(kSccr);
  const uint32_t pllmf = scmr & 0xf;
  const uint32_t busdf = scmr >> 20 & 0xf;
  const uint32_t dfbrg = sccr & 0x3;
  const uint32_t pcidf = sccr >> 3 & 0xf;

  const auto vco_over = [&](uint32_t factor) {
    return static_cast<uint32_t>(
        DivideRounded(uint64_t{numerator} * (pllmf + 1), divisor * factor));
  };
  clocks = {.cpm = vco_over(2),
            .bus = vco_over(busdf + 1),
            .quarter = vco_over(4),
            .brg = vco_over(4U << 2 * dfbrg),
            .pci = vco_over(pcidf + 1)};
}

const CpmClocks& cpm_clocks() { return clocks; }

BaudSetting cpm_brg_divisor(uint32_t baud) { return Search(baud, {kRatio32, kRatio16, kRatio8}); }
BaudSetting cpm_brg_divisor_fixed(uint32_t baud) { return Search(baud, {kRatio16}); }

}  // namespace zor
