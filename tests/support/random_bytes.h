/*
 * Fills strings with bytes that repeat from run to run for the same seed; the size is the default
 * seed.
 */
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace zor::test {

inline std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

inline std::string RandomBytes(size_t size) {
  return RandomBytes(size, static_cast<uint32_t>(size));
}

}  // namespace zor::test
