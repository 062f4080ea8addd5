// Pointers for console tables whose columns are 32 bits wide.
#pragma once

#include <cstdint>

namespace zor {

// The address of an object or function, or on a wider processor its low word; for "%08x".
template <typename T>
unsigned AddressWord(T* pointer) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace zor
