// The protocol control blocks. Each port that has a protocol gets one, with two threads:
// "RTR_PROT<port>" hands received messages to the protocol, "RTR_UPD_PROT<port>" sends its tallies.
//
// To add a protocol: write its set-up function, which fills a ProtHandlers, and call it from
// SetUpProtocol in protocol_task.cc.
#pragma once

#include <cstdint>
#include <span>

#include "kernel/mutex.h"
#include "kernel/semaphore.h"
#include "kernel/thread.h"
#include "router/ports/message_pool.h"
#include "router/ports/port_ids.h"
#include "router/ports/port_queues.h"
#include "router/router_types.h"

namespace zor {

struct PCB;

// What a protocol does on a port. Any slot may be empty.
struct ProtHandlers {
  // Handles one message, which is freed afterwards.
  void (*in_queue)(PCB& pcb, const zor_mbuf& message);

  // Note executed takes and lock changes. They run in the router's threads and must not wait. On
  // true, the port's update thread is woken and runs `send_updates`, which holds `output_order`
  // from reading each change until it has queued its report.
  bool (*take)(PCB& pcb, std::span<const TSrcDest> dests, uint16_t levels);
  bool (*lock)(PCB& pcb, std::span<const TSrcDest> dests);
  void (*send_updates)(PCB& pcb);

  // The protocol's share of the console displays.
  void (*dump_stats)(PCB& pcb);
  void (*clear_stats)(PCB& pcb);
  void (*dump_state)(PCB& pcb);
  void (*dump_blocks)(PCB& pcb);
};

// A table with the displays of a protocol that keeps no figures of its own, and nothing else.
ProtHandlers PlainProtHandlers();

struct PCB {
  enum class State : uint8_t { kInitializing, kReady, kProcessing };

  struct Statistics {
    uint32_t from_framer;
    uint32_t no_handler;
  };

  // Send one message, waiting for an output buffer if need be. An answer is dropped when the
  // client that made the request has gone.
  void Send(std::span<const uint8_t> message) const;
  void Answer(const zor_mbuf& request, std::span<const uint8_t> message) const;
  // For the client numbered `to`, as `client` counted it when the report fell due: it is dropped
  // if that one has gone since.
  void SendTo(uint16_t to, std::span<const uint8_t> message) const;

  PortId port = 0;
  ProtocolKind kind = ProtocolKind::kNone;
  State state = State::kInitializing;
  bool connected = false;  // Only a connected port is told of changes.
  uint16_t client = 0;     // Counts the port's clients.
  ProtHandlers handlers{};
  Statistics statistics{};
  InQueue in_queue;
  DestQueue tallies;
  DestQueue locks;
  // Held by the protocol thread while it handles a message, and by `send_updates` from reading
  // each change until it has queued its report, so that the port sends what it reads in the order
  // that it read it: otherwise an answer read just before a change could follow the change's tally
  // out, and the client would keep the old value.
  kthread_mutex_t output_order;
  semaphore updates_due;
  kthread_t thread;
  kthread_t update_thread;
};

// The priority and stack of every thread that serves a port.
inline constexpr int kPortThreadPriority = 18;
inline constexpr uint32_t kPortThreadStackSize = 32768;

// Builds the message pool and the framing table and starts the ports' protocol threads, and with
// them the card-link task. No message is handled before start-up has ended.
void protTaskInit();

// Returns null for a port outside 1 to kPortCount.
PCB* getPcb(PortId port);

// Passes a received message, and the duty to free it, to the port that its header names.
void queueToPcb(zor_mbuf* message);

// Waits for one of the port's output buffers; and sends it on the port that its header names.
zor_mbuf* getOutputBuffer(PortId port);
void queueOutput(zor_mbuf* buffer);

// Each call with true begins a new client.
void setPortConnected(PortId port, bool connected);

// Tell every connected port of executed takes, or lock changes. They never wait for a port.
void takeUpdateAllPorts(std::span<const TSrcDest> dests, uint16_t levels);
void updateAllPorts(std::span<const TSrcDest> dests);

// Console displays.
void showPcbBlocks();
void showPcbState();
void showPcbStats();
void clearPcbStats();

}  // namespace zor
