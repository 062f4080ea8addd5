// The connectors that a configuration can name. The numbers appear in console messages.
#pragma once

#include <cstdint>

namespace zor {

enum class EInterface : int32_t {
  kNone = 0,
  kCom1 = 1,
  kCom2,
  kCom3,
  kCom4,
  kCom5,
  kCom6,  // The pipe to the frame controller.
  kCom7,  // COM7 to COM10 can be named, but do not exist.
  kCom8,
  kCom9,
  kCom10,
  kVorda1 = 12,
  kVorda2,
  kVorda3,
  kVorda4,
  kTcp = 17,
  kUdp = 18,
  kVirtual = 19,
};

inline constexpr EInterface kPipeInterface = EInterface::kCom6;

constexpr bool IsComInterface(EInterface interface) {
  return interface >= EInterface::kCom1 && interface <= EInterface::kCom10;
}

constexpr bool IsVordaInterface(EInterface interface) {
  return interface >= EInterface::kVorda1 && interface <= EInterface::kVorda4;
}

// The 0-based index of a COM or Vorda interface within its kind.
constexpr int SerialIndex(EInterface interface) {
  const EInterface first = IsComInterface(interface) ? EInterface::kCom1 : EInterface::kVorda1;
  return static_cast<int>(interface) - static_cast<int>(first);
}

}  // namespace zor
