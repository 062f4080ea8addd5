// The pool of sockets and their life cycle: what the socket calls and TCP share. Everything needs
// the stack lock.
#pragma once

#include <cstdint>

#include "net/error.h"
#include "net/socket.h"
#include "net/socket/sock_ring.h"
#include "net/socket/wait_queue.h"

namespace zor {

struct Pcb;
struct Socket;

enum SocketState : uint32_t {
  SS_NOFDREF = 1,  // no descriptor refers to the socket
  kSocketConnected = 2,
  kSocketConnecting = 4,
  kSocketDisconnecting = 8,
  kSocketCannotSend = 16,
  kSocketCannotReceive = 32,
  kSocketAtUrgentMark = 64,
  kSocketDisconnected = 128,
};

// A socket-level option's name is its bit in `SocketStatus::options`.
constexpr uint32_t OptionBit(SocketOption option) { return static_cast<uint32_t>(option) & 0xFFFF; }

// The part of a socket that starts as zeros with each use.
struct SocketStatus {
  uint32_t options;
  uint32_t so_state;
  NetError error;  // pending
  int linger_seconds;
  Pcb* pcb;               // null once TCP has let go
  int calls_in_progress;  // these keep a closed socket out of the pool

  // Of a listening socket: connections in their handshake, and those that wait for `accept`.
  bool accepting;
  Socket* incomplete;
  Socket* complete;
  int incomplete_count;
  int so_qlen;
  int queue_limit;

  Socket* head;  // the listening socket, while queued there
  Socket* next;  // in that queue, or in the pool
};

struct Socket : SocketStatus {
  bool Is(uint32_t any_of_states) const { return (so_state & any_of_states) != 0; }
  bool Has(SocketOption option) const { return (options & OptionBit(option)) != 0; }
  // Neither a descriptor nor a call refers to it.
  bool IsAbandoned() const { return Is(SS_NOFDREF) && calls_in_progress == 0; }

  // Returns the pending error and clears it.
  NetError TakeError();

  sock_ring send_ring;
  sock_ring receive_ring;
  WaitQueue sleepers;  // in `accept`, `connect` or a lingering close
};

void socket_pool_init();

int so_free_count();

// A cleared socket. Waits, without the stack lock, while the pool is empty and TCP can spare none.
Socket* allocsock();

// Returns the socket to the pool, unless TCP, a descriptor, a call or a future `accept` needs it.
void so_free(Socket* so);

// Gives up a descriptor's socket, and aborts the connections queued on it.
NetError soclose(Socket* so);

// Takes the first complete connection off a listening socket.
Socket* so_take_connection(Socket* so);

// Waits for a change of state, without limit when `seconds` is 0. Returns kNone or kTimeout.
NetError so_sleep(Socket* so, int seconds);

// For TCP.

// A socket for a connection that arrives at `listener`, or null when it has to be refused.
Socket* so_new_conn(Socket* listener);

void so_connecting(Socket* so);
void so_connected(Socket* so);
void so_disconnecting(Socket* so);
void so_disconnected(Socket* so);
void so_cant_send_more(Socket* so);
void so_cant_recv_more(Socket* so);
void sock_wake_all(Socket* so);

}  // namespace zor
