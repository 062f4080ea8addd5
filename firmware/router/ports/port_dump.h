// Hex dumps, on the console, of what a port receives and sends. Only ports 1 to 13 have them.
#pragma once

#include <cstdint>
#include <span>

#include "router/ports/port_ids.h"

namespace zor {

enum class PortDirection { kOut = 0, kIn = 1 };

void setCmdDump(bool on, PortId port);
bool getCmdDump(PortId port);

// Prints `data` if the port's dump is on.
void dumpPortData(PortDirection direction, PortId port, std::span<const uint8_t> data);

}  // namespace zor
