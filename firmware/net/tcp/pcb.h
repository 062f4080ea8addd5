// Protocol control blocks: the addresses and ports of every TCP endpoint, and the search for the
// endpoint that a segment belongs to. Everything needs the stack lock.
#pragma once

#include <cstdint>

#include "net/address.h"
#include "net/error.h"

namespace zor {

struct Socket;
struct ifnet;
struct tcpcb;

inline constexpr int kMaxConnections = 64;

struct Pcb {
  Pcb* next;
  sockaddr foreign;  // zeros until connected
  sockaddr local;    // address 0: any; port 0: not bound
  Socket* socket;
  tcpcb* connection;
  uint8_t type_of_service;
  uint8_t time_to_live;
  ifnet* interface;  // on which the last segment arrived
};

// Empties the list. `random` chooses where the ephemeral ports start.
void pcb_init(uint32_t random);

// The newest block, or null. The older ones follow through `next`.
Pcb* pcb_first();

// Gives the socket a block. Fails with kNoBuffers.
NetError pcb_attach(Socket* so);

// Frees the block, and its socket unless something else needs that.
void pcb_detach(Pcb* pcb);

// Port 0 takes an ephemeral one. Fails with kInvalidParameter when bound already, or kAddressInUse.
NetError pcb_bind(Pcb* pcb, const sockaddr& local);

// Also chooses what is missing of the local end. Fails with kAddressNotAvailable or kAddressInUse.
NetError pcb_connect(Pcb* pcb, const sockaddr& foreign);

enum class PcbMatch { kExact, kWildcard };

// The block that matches with the fewest wildcards, the newest of equals, or null.
Pcb* pcb_lookup(const sockaddr& foreign, const sockaddr& local, PcbMatch match);

// The block for an arriving segment. Remembers the last one, since segments come in runs.
Pcb* pcb_demultiplex(const sockaddr& foreign, const sockaddr& local);

}  // namespace zor
