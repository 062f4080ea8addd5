// The frame controller's numbered ports and the kinds of protocol they carry.
#pragma once

#include <cstdint>

namespace zor {

// Ports 1 to 15 are the serial channels of the same numbers.
using PortId = uint16_t;

inline constexpr PortId kPortS1 = 1;  // S1 to S5: Brimal serial ports.
inline constexpr PortId kPortS4 = 4;
inline constexpr PortId kPortS5 = 5;
inline constexpr PortId kPortV1 = 6;  // V1 to V4: Vorda serial ports.
inline constexpr PortId kPortV4 = 9;
inline constexpr PortId kPortD1 = 10;  // The two card links.
inline constexpr PortId kPortD2 = 11;
inline constexpr PortId kPortDV1 = 12;  // Vorda over the card links.
inline constexpr PortId kPortDV2 = 13;
inline constexpr PortId kPortScPipe = 14;  // The ends of the pipe to the system controller.
inline constexpr PortId kPortFcPipe = 15;
inline constexpr PortId kPortE1 = 16;  // TCP ports. The one after them carries no protocol.
inline constexpr PortId kPortE2 = 17;

inline constexpr PortId kLastSerialPort = kPortFcPipe;
inline constexpr PortId kPortCount = 18;

enum class ProtocolKind : uint16_t { kNone = 0, kBrimal = 1, kVorda = 2, kDorn = 3 };

// The short names of the console's tables; "UN" for an unknown number.
const char* portName(PortId port);
const char* protocolName(ProtocolKind kind);

}  // namespace zor
