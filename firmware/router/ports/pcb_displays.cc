// The console's views of the protocol control blocks.
#include "kernel/console.h"
#include "router/ports/protocol_task.h"

namespace zor {
namespace {

const char* StateText(PCB::State state) {
  switch (state) {
    case PCB::State::kInitializing:
      return "initializing";
    case PCB::State::kReady:
      return "ready";
    case PCB::State::kProcessing:
      return "processing rtr pkt";
  }
  return "unknown";
}

// Prints the port's number and lets its protocol add to the display called `what`.
void ShowProtocolPart(PortId port, void (*dump)(PCB& pcb), const char* what) {
  printf("   %d\n", port);
  if (dump != nullptr) {
    dump(*getPcb(port));
  } else {
    printf("      no disp %s routine\n", what);
  }
}

void ShowCounter(const char* name, unsigned count) { printf("%27s: 0x%08x\n", name, count); }

}  // namespace

void showPcbBlocks() {
  printf("router protocol PCB blocks...\n");
  for (PortId port = 1; port <= kPortCount; ++port) {
    ShowProtocolPart(port, getPcb(port)->handlers.dump_blocks, "block");
  }
}

void showPcbState() {
  printf("router protocol PCB state...\n");
  for (PortId port = 1; port <= kPortCount; ++port) {
    const PCB& pcb = *getPcb(port);
    printf("router protocol task state: %s\n\n", StateText(pcb.state));
    ShowProtocolPart(port, pcb.handlers.dump_state, "state");
  }
}

void showPcbStats() {
  printf("router protocol PCB stats...\n");
  for (PortId port = 1; port <= kPortCount; ++port) {
    const PCB& pcb = *getPcb(port);
    printf("router protocol task stats...\n");
    ShowCounter("pkts from framer", pcb.statistics.from_framer);
    ShowCounter("pkt discards, no pcb", 0);
    ShowCounter("pkt discards, no handler", pcb.statistics.no_handler);
    // No protocol of this controller exchanges primitives.
    ShowCounter("prims rxd", 0);
    ShowCounter("prim discards, no pcb", 0);
    ShowCounter("prim discards, no handler", 0);
    ShowProtocolPart(port, pcb.handlers.dump_stats, "stats");
  }
}

void clearPcbStats() {
  for (PortId port = 1; port <= kPortCount; ++port) {
    PCB& pcb = *getPcb(port);
    pcb.statistics = {};
    if (pcb.handlers.clear_stats != nullptr) pcb.handlers.clear_stats(pcb);
  }
}

}  // namespace zor
