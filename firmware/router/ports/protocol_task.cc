#include "router/ports/protocol_task.h"

#include <array>

#include "base/fixed_string.h"
#include "board/run_state.h"
#include "kernel/console.h"
#include "kernel/profile.h"
#include "kernel/timer.h"
#include "router/link/dorn_task.h"
#include "router/ports/brimal.h"
#include "router/ports/ethernet_ports.h"
#include "router/ports/ipfb.h"
#include "router/ports/serial_ports.h"
#include "router/ports/vorda.h"

namespace zor {
namespace {

// How many received messages a port may hold. Serial lines cannot make their senders wait, so
// they get more; and the pipe, which carries a whole system's takes, has what they would have had.
constexpr int kTcpShare = 128;
constexpr int kSerialShare = 192;
constexpr int kPipeShare = kPortV4 * kSerialShare;
static_assert(kPipeShare + 2 * kTcpShare + 2 * kPortCount <= kMessageBuffers);

constexpr std::chrono::milliseconds kStartupPoll{10};

std::array<PCB, kPortCount> pcbs;

int ShareOf(PortId port) {
  if (port == kPortFcPipe) return kPipeShare;
  return port <= kLastSerialPort ? kSerialShare : kTcpShare;
}

// Card-link packets never come this way: the card-link task reads the links itself.
void dornProtInit(PCB& pcb) {
  pcb.handlers = PlainProtHandlers();
  pcb.handlers.in_queue = [](PCB&, const zor_mbuf&) {};
  dornInit();
}

void SetUpProtocol(PCB& pcb) {
  if (pcb.kind == ProtocolKind::kBrimal) brmlProtInit(pcb);
  if (pcb.kind == ProtocolKind::kVorda) vordaProtInit(pcb);
  if (pcb.kind == ProtocolKind::kDorn && pcb.port == kPortD1) dornProtInit(pcb);
}

void WaitForEndOfStartup() {
  while (!isInitDone()) kthread_sleep_for(kStartupPoll);
}

int rtrProtTask(void* argument) {
  PCB& pcb = *static_cast<PCB*>(argument);
  SetUpProtocol(pcb);
  WaitForEndOfStartup();
  for (;;) {
    pcb.state = PCB::State::kReady;
    zor_mbuf& message = pcb.in_queue.Take();
    pcb.state = PCB::State::kProcessing;
    ++pcb.statistics.from_framer;
    if (pcb.handlers.in_queue != nullptr) {
      const MutexLock lock(pcb.output_order);
      pcb.handlers.in_queue(pcb, message);
    } else {
      ++pcb.statistics.no_handler;
    }
    zor_m_freem(&message);
  }
}

int rtrUpdProtTask(void* argument) {
  PCB& pcb = *static_cast<PCB*>(argument);
  WaitForEndOfStartup();
  for (;;) {
    sema_wait(pcb.updates_due, "procure");
    pcb.handlers.send_updates(pcb);
  }
}

void StartPort(PCB& pcb) {
  pcb.in_queue.Init(ShareOf(pcb.port));
  kthread_spawn(pcb.thread, Format<kThreadNameLength>("RTR_PROT%d", pcb.port), kPortThreadPriority,
                rtrProtTask, &pcb, kPortThreadStackSize);
  kthread_spawn(pcb.update_thread, Format<kThreadNameLength>("RTR_UPD_PROT%d", pcb.port),
                kPortThreadPriority, rtrUpdProtTask, &pcb, kPortThreadStackSize);
}

void SendToClient(const PCB& pcb, uint16_t client, std::span<const uint8_t> message) {
  zor_mbuf* buffer = getOutputBuffer(pcb.port);
  buffer->header = {.kind = pcb.kind, .port = pcb.port, .subport = 0, .client = client};
  buffer->Assign(message);
  queueOutput(buffer);
}

}  // namespace

ProtHandlers PlainProtHandlers() {
  ProtHandlers handlers{};
  handlers.dump_stats = [](PCB&) { printf("TODO\n"); };
  handlers.clear_stats = [](PCB&) {};
  handlers.dump_state = [](PCB&) {};
  handlers.dump_blocks = [](PCB&) { printf("TBD\n"); };
  return handlers;
}

void PCB::Send(std::span<const uint8_t> message) const { SendToClient(*this, client, message); }

void PCB::SendTo(uint16_t to, std::span<const uint8_t> message) const {
  SendToClient(*this, to, message);
}

void PCB::Answer(const zor_mbuf& request, std::span<const uint8_t> message) const {
  SendToClient(*this, request.header.client, message);
}

void protTaskInit() {
  zor_m_init();
  if (const int result = initIpfbs(); result != 0) {
    printf("unable to initialize incoming protocol framing blocks\n");
    printf("ret %d\n", result);
    printf("no protocol translation will occur\n");
  }
  for (PortId port = 1; port <= kPortCount; ++port) {
    PCB& pcb = *getPcb(port);
    const IPFB* row = findIpfb(port, 0);
    pcb.port = port;
    pcb.kind = row != nullptr ? row->kind : ProtocolKind::kNone;
    if (pcb.kind != ProtocolKind::kNone) StartPort(pcb);
  }
}

PCB* getPcb(PortId port) { return port >= 1 && port <= kPortCount ? &pcbs[port - 1] : nullptr; }

void queueToPcb(zor_mbuf* message) {
  PCB* pcb = getPcb(message->header.port);
  if (pcb == nullptr) {
    zor_m_freem(message);
    return;
  }
  message->header.client = pcb->client;
  pcb->in_queue.Append(*message);
}

zor_mbuf* getOutputBuffer(PortId port) {
  return port <= kLastSerialPort ? serGetOutputBuffer(port) : ethGetOutputBuffer(port);
}

void queueOutput(zor_mbuf* buffer) {
  if (buffer->header.port <= kLastSerialPort) {
    serQueueOutput(buffer);
  } else {
    ethQueueOutput(buffer);
  }
}

void setPortConnected(PortId port, bool connected) {
  PCB* pcb = getPcb(port);
  if (pcb == nullptr) return;
  if (connected) ++pcb->client;
  pcb->connected = connected;
}

void takeUpdateAllPorts(std::span<const TSrcDest> dests, uint16_t levels) {
  ZOR_PROFILE(takeUpdateAllPorts);
  for (PCB& pcb : pcbs) {
    if (pcb.connected && pcb.handlers.take != nullptr && pcb.handlers.take(pcb, dests, levels)) {
      sema_post(pcb.updates_due);
    }
  }
}

void updateAllPorts(std::span<const TSrcDest> dests) {
  for (PCB& pcb : pcbs) {
    if (pcb.connected && pcb.handlers.lock != nullptr && pcb.handlers.lock(pcb, dests)) {
      sema_post(pcb.updates_due);
    }
  }
}

}  // namespace zor
