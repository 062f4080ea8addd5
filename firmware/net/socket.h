// TCP for the application: 32 sockets behind the descriptors 0 to 31.
//
// Calls are made without the stack lock, and return -1 (or null) on failure. With an `error`
// argument they store the reason there, or print it when `error` is null. Without, they are silent.
#pragma once

#include <cstdint>
#include <span>

#include "kernel/semaphore.h"
#include "net/address.h"
#include "net/error.h"

namespace zor {

inline constexpr int kMaxSockets = 32;

// Returns a descriptor. Waits while every socket is in use or has yet to deliver its last data.
int socket(NetError* error);
int socket();

// Address 0 is every local address, and port 0 lets the stack choose. Returns 0.
int bind(int fd, const sockaddr& local, NetError* error);
int bind(int fd, const sockaddr& local);

// `backlog` is kept within 0 to 5. Returns 0.
int listen(int fd, int backlog, NetError* error);
int listen(int fd, int backlog);

// Waits for a connection and returns its descriptor. `peer` may be null.
int accept(int fd, sockaddr* peer, NetError* error);
int accept(int fd, sockaddr* peer);

// Waits until connected, at most 75 s. Returns 0.
int connect(int fd, const sockaddr& peer, NetError* error);
int connect(int fd, const sockaddr& peer);

int getsockname(int fd, sockaddr* local, NetError* error);
int getsockname(int fd, sockaddr* local);
int getpeername(int fd, sockaddr* peer, NetError* error);
int getpeername(int fd, sockaddr* peer);

// Waits until all of `data` is queued, and returns its length.
int send(int fd, std::span<const uint8_t> data, NetError* error);
int send(int fd, std::span<const uint8_t> data);

// Waits for at least one byte. Returns the count, or 0 at the end of the stream.
int recv(int fd, std::span<uint8_t> buffer, NetError* error);
int recv(int fd, std::span<uint8_t> buffer);

enum class Shutdown { kReceive = 1, kSend = 2, kBoth = 3 };
int shutdown(int fd, Shutdown how, NetError* error);
int shutdown(int fd, Shutdown how);

// Frees the descriptor whatever the result, and wakes threads that wait on it. Queued data is
// still sent; the socket itself is free once TCP has finished with it.
int socket_close(int fd, NetError* error);
int socket_close(int fd);

// Waiting for several things at once. Give the semaphore of `accept_begin` or `recv_begin` to
// `procure_many`. If it ended the wait, call `accept_complete`, or `recv_complete` and then `recv`.
// If anything else did, the wait must be withdrawn with `so_sleepcan` or `recv_cancel`.
semaphore* accept_begin(int fd, NetError* error);
int accept_complete(int fd, sockaddr* peer, NetError* error);
void so_sleepcan(int fd);

// Null, with no error, when nothing more will arrive: `recv` then tells why, without waiting.
semaphore* recv_begin(int fd, NetError* error);
void recv_complete(int fd);
void recv_cancel(int fd);

// How many bytes a `send` would queue without waiting, if no other thread sends meanwhile: 0
// while the send ring is short of room, and kSendRingSize once the peer has taken all it was sent.
inline constexpr int kSendRingSize = 16383;
int send_room(int fd, NetError* error);
int send_room(int fd);

// Ends when the send ring may have room, which `send_room` tells. Null, with no error, when
// nothing more can be sent: `send` then tells why, without waiting. If it ended the wait, call
// `send_complete`; if not, `send_cancel`.
semaphore* send_begin(int fd, NetError* error);
void send_complete(int fd);
void send_cancel(int fd);

// An option is its level in the upper half and its name in the lower.
enum class SocketOption : uint32_t {
  kDebug = 256 << 16 | 1,  // stored only
  kKeepAlive = 256 << 16 | 2,
  kDontRoute = 256 << 16 | 4,  // stored only
  kReuseAddress = 256 << 16 | 8,
  kExactBind = 256 << 16 | 16,  // binding conflicts only with the very same address
  kLinger = 256 << 16 | 32,     // takes a Linger
  kTcpNoDelay = 6 << 16 | 1,
  kTcpMaxSegment = 6 << 16 | 2,  // read only
};

// When on, closing waits this long for the peer; with 0 seconds it resets the connection.
struct Linger {
  bool on;
  int seconds;
};

// Non-zero switches an option on. Return 0.
int setsockopt(int fd, SocketOption option, int value, NetError* error);
int setsockopt(int fd, SocketOption option, int value);
int setsockopt(int fd, SocketOption option, const Linger& value, NetError* error);
int setsockopt(int fd, SocketOption option, const Linger& value);

// Only the TCP options and kLinger can be read. Return 0.
int getsockopt(int fd, SocketOption option, int* value, NetError* error);
int getsockopt(int fd, SocketOption option, int* value);
int getsockopt(int fd, SocketOption option, Linger* value, NetError* error);
int getsockopt(int fd, SocketOption option, Linger* value);

}  // namespace zor
