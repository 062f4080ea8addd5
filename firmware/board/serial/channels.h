// The board's fifteen serial channels, by port number:
//    1 to 4    the processor's SCC1 to SCC4
//    5 to 13   FPGA channels 0 to 8
//   14, 15     the ends of the internal pipe, "SC-P" and "FC-P"
#pragma once

#include "board/serial/uart.h"

namespace zor {

inline constexpr int kSerialChannels = 15;
inline constexpr int kLastSccPort = 4;
inline constexpr int kLastFpgaPort = 13;

// Initialises port 1 to 15, binds its driver and opens it. Call once per port. Only the
// processor's ports have line settings.
Uart& OpenSerialChannel(int port, const LineSettings& settings = {});

// The channel of a port, usable once it has been opened; null for a number that is no port.
Uart* SerialChannel(int port);

}  // namespace zor
