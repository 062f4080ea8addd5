// The error numbers of the stack and its socket layer.
#pragma once

namespace zor {

enum class NetError : int {
  kNone = 0,
  kTimeout = 1,
  kNoBuffers = 2,
  kHostUnreachable = 3,
  kHostDown = 4,
  kNetworkDown = 5,
  kNetworkUnreachable = 6,
  kConnectionRefused = 7,
  kConnectionReset = 8,
  kIsConnected = 9,
  kNotConnected = 10,
  kAlready = 11,
  kInvalidParameter = 12,
  kBrokenPipe = 13,
  kConnectionAborted = 14,
  kAddressInUse = 15,
  kAddressNotAvailable = 16,
  kWouldBlock = 17,
  kNoProtocolOption = 18,
  kMessageSize = 19,
  kAddressFamilyNotSupported = 20,
  kTooManyFiles = 21,
  kInProgress = 22,
  kAgain = 23,
  kInputOutput = 24,
  kNoSuchDevice = 25,
  kNoSpace = 26,
  kNoSuchFile = 27,
  kNotADirectory = 28,
  kIsADirectory = 29,
  kFileExists = 30,
  kFileNameTooLong = 31,
  kBusy = 32,
};

// The text of an error, or "unknown".
const char* net_strerror(NetError error);

// The result of a call that reports through an optional `NetError*`: 0, or -1 with `error` stored.
inline int ReportNetError(NetError error, NetError* out) {
  if (error == NetError::kNone) return 0;
  if (out != nullptr) *out = error;
  return -1;
}

}  // namespace zor
