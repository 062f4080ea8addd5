/*
 * Steps a 64-bit shift register with feedback and returns its low 31 bits. The state must not be
 * 0, which the steps would never leave.
 */
#include "kernel/random.h"

namespace zor {
namespace {

// x^64 + x^63 + x^61 + x^60 + 1.
constexpr uint64_t kFeedback = uint64_t{0xd8000000} << 32;
// More than the 31 bits returned, so those of the last number have all been shifted out.
constexpr int kStepsPerNumber = 37;
constexpr uint32_t kOddBits = 0xaaaaaaaa;

uint64_t state = 0x9e3779b97f4a7c15;

}  // namespace

uint32_t net_random() {
  for (int step = 0; step < kStepsPerNumber; ++step) {
    state = state >> 1 ^ (state & 1 ? kFeedback : 0);
  }
  return static_cast<uint32_t>(state) & INT32_MAX;
}

void net_random_seed_mac(std::span<const uint8_t, 6> address) {
  const uint32_t a = address[1] << 16 | address[3] << 8 | address[5];
  const uint32_t b = address[4] << 16 | address[2] << 8 | address[0];
  // Each address bit lands in exactly one half, so different addresses give different states.
  net_random_set((a & kOddBits) | (b & ~kOddBits), (b & kOddBits) | (a & ~kOddBits));
}

void net_random_set(uint32_t high, uint32_t low) { state = uint64_t{high} << 32 | low; }

}  // namespace zor
