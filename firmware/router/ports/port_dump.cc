#include "router/ports/port_dump.h"

#include <array>

#include "kernel/console.h"
#include "kernel/trace.h"

namespace zor {
namespace {

std::array<bool, kPortDV2 + 1> dump_on;  // By port id.

bool HasDump(PortId port) { return port >= kPortS1 && port < dump_on.size(); }

}  // namespace

void setCmdDump(bool on, PortId port) {
  if (HasDump(port)) dump_on[port] = on;
}

bool getCmdDump(PortId port) { return HasDump(port) && dump_on[port]; }

void dumpPortData(PortDirection direction, PortId port, std::span<const uint8_t> data) {
  if (!getCmdDump(port)) return;
  printf("\ndir: %s   port: %s\n", direction == PortDirection::kIn ? "in" : "out", portName(port));
  PrintHexRows(data);
}

}  // namespace zor
