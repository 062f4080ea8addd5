// Asks a time server for the time of day, once (SNTP, RFC 4330).
#pragma once

#include <cstdint>

#include "kernel/time.h"
#include "net/address.h"

namespace zor {

inline constexpr uint16_t kSntpPort = 123;

// Waits at most a second. Returns 0 with the server's transmit time in `result`, not
// corrected for the round trip, or -1.
int sntp_query(timeval& result, const sockaddr& server);

}  // namespace zor
