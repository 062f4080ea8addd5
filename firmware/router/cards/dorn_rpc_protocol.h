// The RPC service by which cards can be reached over IP instead of the card link.
// Its procedure numbers mirror the link's commands.
#pragma once

#include <cstdint>

namespace zor {

inline constexpr uint16_t kDornRpcServerPort = 17748;
inline constexpr uint16_t kDornRpcClientPort = 17749;
inline constexpr int kCardNetworkUnit = 0;

enum class DornProcedure : uint32_t {
  kNull = 0,
  kStatus = 1,
  kSetXpt = 18,
  kSetXpts = 19,
  kWrite = 21,
  kCheckCard = 34,
  kWriteRegister = 48,
  kWriteRegisters = 49,
  kSetXptValues = 50,
  kWriteRegisterBatch = 51,
  kReadRegister = 64,
  kReadRegisters = 68,
  kAssignCardAddress = 70,
  kSetCardAddress = 71,
};

// Lists are sent as a count, their size in bytes, and the elements.
inline constexpr uint32_t kDornRpcXptBytes = 4;
inline constexpr uint32_t kDornRpcRegisterBytes = 2;

}  // namespace zor
