#include "router/ports/ipfb.h"

#include <algorithm>
#include <array>

#include "base/printed_address.h"
#include "board/fpga/registers.h"
#include "board/front_panel/leds.h"
#include "board/run_state.h"
#include "kernel/console.h"
#include "kernel/time.h"
#include "router/ports/port_dump.h"
#include "router/ports/protocol_task.h"

namespace zor {
namespace {

using namespace std::chrono_literals;

struct Framing {
  ProtocolKind kind;
  const char* name;
  void (*framer)(uint8_t byte, IPFB& row);
  void (*reset)(FramerWorkArea& area);
};

constexpr Framing kFramings[] = {
    {ProtocolKind::kBrimal, "Brimal (-1)", brmlFramer, brmlFramerInit},
    {ProtocolKind::kVorda, "Vorda", vordaFramer, vordaFramerInit},
    {ProtocolKind::kDorn, "Dorn", dornFramer, dornFramerInit},
};

std::array<IPFB, kPortCount> rows;
std::array<FramerWorkArea, kPortCount> work_areas;
size_t work_areas_used;
uint8_t vorda_address;

// In master mode the serial lines belong to the system controller, which uses the pipe instead.
ProtocolKind ProtocolOf(PortId port) {
  if (port == kPortE1 || port == kPortE2) return ProtocolKind::kBrimal;
  if (port == kPortD1 || port == kPortD2) return ProtocolKind::kDorn;
  if (masterMode) return port == kPortFcPipe ? ProtocolKind::kBrimal : ProtocolKind::kNone;
  if (port >= kPortS1 && port <= kPortS5) return ProtocolKind::kBrimal;
  if (port >= kPortV1 && port <= kPortV4) return ProtocolKind::kVorda;
  return ProtocolKind::kNone;
}

// Returns whether there was a message and it is now queued.
bool Deliver(IPFB& row, std::span<const uint8_t> message) {
  if (message.empty()) return false;
  dumpPortData(PortDirection::kIn, row.port, message);
  zor_mbuf* buffer = getPcb(row.port)->in_queue.IsFull() ? nullptr : zor_m_allocm();
  if (buffer == nullptr) {
    ++row.work_area->counters.no_buffer;
    return false;
  }
  buffer->header = {.kind = row.kind, .port = row.port, .subport = row.subport, .client = 0};
  buffer->Assign(message);
  queueToPcb(buffer);
  return true;
}

}  // namespace

int initIpfbs() {
  vorda_address = static_cast<uint8_t>(FpgaRead(FPGA_FRAME_ID));
  for (PortId port = kPortS1; port <= kPortE2; ++port) {
    rows[port - 1].port = port;
    rows[port - 1].kind = ProtocolOf(port);
  }
  if (std::ranges::all_of(rows, setupIpfb)) return 0;

  for (IPFB& row : rows) {
    row.kind = ProtocolKind::kNone;
    row.framer = nullptr;
  }
  return 1;
}

bool setupIpfb(IPFB& row) {
  if (work_areas_used == work_areas.size()) {
    printf("unable to set framer work area for IPFB\n");
    return false;
  }
  row.work_area = nullptr;
  row.framer = nullptr;
  if (row.kind == ProtocolKind::kNone) return true;

  const Framing* framing = std::ranges::find(kFramings, row.kind, &Framing::kind);
  if (framing == std::end(kFramings)) {
    printf("unknown incoming protocol %d\n", static_cast<int>(row.kind));
    return false;
  }
  printf("Port %d: %s\n", row.port, framing->name);
  row.framer = framing->framer;
  row.work_area = &work_areas[work_areas_used++];
  framing->reset(*row.work_area);
  return true;
}

IPFB* findIpfb(PortId port, uint16_t subport) {
  for (IPFB& row : rows) {
    if (row.port == port && row.subport == subport) return &row;
  }
  return nullptr;
}

void brmlFramer(uint8_t byte, IPFB& row) {
  const FramerResult result = FrameBrimalByte(*row.work_area, byte, tb_msec64());
  if (result.stray) return;
  Deliver(row, result.message);
  ledFlash(result.discarded ? kLedAsciiFramer : kLedAsciiTraffic, 100ms);
}

void vordaFramer(uint8_t byte, IPFB& row) {
  const FramerResult result = FrameVordaByte(*row.work_area, byte, tb_msec64(), vorda_address);
  if (Deliver(row, result.message)) ledFlash(kLedVordaFramer, 250ms);
  if (result.stray || result.discarded) ledFlash(kLedVordaFramerSlow, 1000ms);
}

void dornFramer(uint8_t byte, IPFB& row) {
  Deliver(row, FrameDornByte(*row.work_area, byte, tb_msec64()).message);
}

uint32_t sumIpfbErrors(ProtocolKind kind) {
  uint32_t sum = 0;
  for (const IPFB& row : rows) {
    if (row.kind == kind && row.work_area != nullptr) sum += row.work_area->counters.errors();
  }
  return sum;
}

void showIpfbs() {
  printf("num ipfbs: %d\n", kPortCount);
  printf("protocol  port  subport work area     framer\n");
  for (const IPFB& row : rows) {
    printf("%3d  %s %3d  %s %5d 0x%08x 0x%08x\n", static_cast<int>(row.kind),
           protocolName(row.kind), row.port, portName(row.port), row.subport,
           PrintedAddress(row.work_area),
           PrintedAddress(reinterpret_cast<const void*>(row.framer)));
  }
  printf("\n");
}

void showAllIpfbStats() {
  static constexpr char kHeading[] =
      "incoming serial port statistics...\n"
      "\n"
      "           sub         in   messages     too    mal-   time-      no      no     stx invalid"
      "  chksum\n"
      "prot port port      chars        out    long  formed    outs    outQ    mbuf     seq     stx"
      "  errors\n"
      "**** **** **** ********** ********** ******* ******* ******* ******* ******* ******* *******"
      " *******\n";

  if (work_areas_used > 0) printf("%s", kHeading);
  for (const IPFB& row : rows) {
    if (row.work_area == nullptr) continue;
    const FramerCounters& n = row.work_area->counters;
    printf("%2d%s %2d%s   %2d  0x%08x 0x%08x", static_cast<int>(row.kind), protocolName(row.kind),
           row.port, portName(row.port), row.subport, static_cast<unsigned>(n.characters),
           static_cast<unsigned>(n.messages));
    for (const unsigned errors : {n.too_long, n.malformed, n.timeouts, n.no_output_queue,
                                  n.no_buffer, n.start_sequence, n.invalid_start, n.checksum}) {
      printf(" 0x%05x", errors);
    }
    printf("\n");
  }
  printf("\n");
}

void clearAllIpfbStats() {
  for (FramerWorkArea& area : work_areas) area.counters = {};
}

}  // namespace zor
