#pragma once

#include <random>
#include <string>

namespace zor::test {

// The same for the same size.
inline std::string RandomBytes(size_t size) {
  std::mt19937 random(static_cast<unsigned>(size));
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

}  // namespace zor::test
