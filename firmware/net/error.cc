#include "net/error.h"

#include <cstddef>
#include <iterator>

namespace zor {

const char* net_strerror(NetError error) {
  static constexpr const char* kTexts[] = {"unknown",
                                           "timeout",
                                           "no buffers",
                                           "host unreachable",
                                           "host down",
                                           "network down",
                                           "network unreachable",
                                           "connection refused",
                                           "connection reset",
                                           "is connected",
                                           "not connected",
                                           "already",
                                           "invalid parameter",
                                           "broken pipe",
                                           "connection aborted",
                                           "address in use",
                                           "address not available",
                                           "would block",
                                           "no protocol option",
                                           "message size",
                                           "address family not supported",
                                           "number of files exceeded",
                                           "in progress",
                                           "again",
                                           "input/output error",
                                           "no such device or address",
                                           "no space left on device",
                                           "no such file or directory",
                                           "not a directory",
                                           "is a directory",
                                           "file exists",
                                           "file name too long",
                                           "resource busy"};
  static_assert(std::size(kTexts) == static_cast<size_t>(NetError::kBusy) + 1);
  const auto number = static_cast<size_t>(error);
  return kTexts[number < std::size(kTexts) ? number : 0];
}

}  // namespace zor
