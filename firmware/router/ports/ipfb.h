// The incoming protocol framing blocks: for each port its protocol, and the framer that turns its
// bytes into messages for the port's protocol thread.
#pragma once

#include <cstdint>

#include "router/ports/framers.h"
#include "router/ports/port_ids.h"

namespace zor {

struct IPFB {
  ProtocolKind kind;
  PortId port;
  uint16_t subport;
  // Both null for a port without a protocol. Only the port's input thread calls the framer.
  FramerWorkArea* work_area;
  void (*framer)(uint8_t byte, IPFB& row);
};

// Gives every port the protocol that it has in this mode, master or slave. Returns 0, or 1 when
// that failed and no port has one.
int initIpfbs();

// Gives a row the framer of its kind and a work area of its own.
bool setupIpfb(IPFB& row);

// Returns null when there is no such row.
IPFB* findIpfb(PortId port, uint16_t subport);

// Each consumes one byte, and queues the message that it completes.
void brmlFramer(uint8_t byte, IPFB& row);
void vordaFramer(uint8_t byte, IPFB& row);
void dornFramer(uint8_t byte, IPFB& row);

// The framing errors of all ports that run a protocol.
uint32_t sumIpfbErrors(ProtocolKind kind);

// Console displays.
void showIpfbs();
void showAllIpfbStats();
void clearAllIpfbStats();

}  // namespace zor
