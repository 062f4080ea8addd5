// The network stack's pseudo-random numbers. Nothing seeds the generator, so every start gives the
// same sequence: it is no source of secrets. It has no lock.
#pragma once

#include <cstdint>
#include <span>

namespace zor {

// 0 to 2^31 - 1.
uint32_t net_random();

void net_random_seed_mac(std::span<const uint8_t, 6> address);
void net_random_set(uint32_t high, uint32_t low);

}  // namespace zor
