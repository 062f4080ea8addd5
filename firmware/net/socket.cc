/*
 * Turns descriptor calls into TCP requests and puts the calling thread to sleep where the answer
 * takes time. A call on a descriptor finds its socket through `SocketInUse`, which counts the call
 * so that the socket outlives it, then runs a body and hands the `Outcome` to `Report`. `send` and
 * `recv` use `CallUnlocked`, because a ring's mutex must be taken before the stack lock. Waiting
 * bodies loop, since a wake says just that something changed. The begin and complete calls split
 * such a wait for callers with several semaphores.
 */
#include "net/socket.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "base/pinned.h"
#include "kernel/console.h"
#include "kernel/mutex.h"
#include "net/locks.h"
#include "net/mbuf.h"
#include "net/slot_pool.h"
#include "net/socket/socket_record.h"
#include "net/tcp/tcp.h"

namespace zor {
namespace {

constexpr int kMaxBacklog = 5;
// Applies however short the data is: a send of one byte also waits for this much.
constexpr int kSendLowWater = kPacketDataSize;  // a sender waits for this much room
// The header repeats the capacity as a plain number, 16384 - 1 = 16383, and must follow the ring
// if its size changes.
static_assert(kSendRingSize == sock_ring::kSize - 1);

// Changed and read under the stack lock, together with `descriptor_sockets`.
SlotPool<kMaxSockets> descriptors;
std::array<Socket*, kMaxSockets> descriptor_sockets;  // null while opening or closing

// Where the silent forms of the calls put their error. It is never read.
NetError discarded_error;

// The outcome of a call: its value, or why it failed.
template <typename T>
struct Outcome {
  Outcome(T result) : value(result) {}
  // With `kNone` the value stays 0 or null, so a body that returns a plain `NetError` makes its
  // call return 0 on success.
  Outcome(NetError result) : error(result) {}

  T value{};
  NetError error = NetError::kNone;
};

template <typename T>
T Report(const char* call, Outcome<T> outcome, NetError* error) {
  // Printing and the return to the application happen without the stack lock, so a body's guard
  // must have ended by now.
  net_lock_assert_free();
  // A null pointer without an error passes here as a valid answer, which `recv_begin` and
  // `send_begin` rely on.
  if (outcome.error == NetError::kNone) return outcome.value;
  if (error != nullptr) {
    *error = outcome.error;
  } else {
    printf("%s: errno = %d\n", call, static_cast<int>(outcome.error));
  }
  if constexpr (std::is_pointer_v<T>) {
    return nullptr;
  } else {
    return -1;
  }
}

// A descriptor's socket, kept from being reused even if another thread closes the descriptor.
class SocketInUse : Pinned {
 public:
  explicit SocketInUse(int fd) {
    net_lock_assert_free();
    NetLockGuard lock;
    // `InUse` also rejects descriptors outside the table before the array is indexed. A slot that
    // is taken but still null leaves `socket_` null, and the call fails as for a descriptor that
    // is not open.
    if (descriptors.InUse(fd)) socket_ = descriptor_sockets[fd];
    if (socket_ != nullptr) ++socket_->calls_in_progress;
  }
  ~SocketInUse() {
    if (socket_ == nullptr) return;
    NetLockGuard lock;
    --socket_->calls_in_progress;
    // The descriptor may have been closed during the call, in which case this can be the moment
    // the socket goes back to the pool. `so_free` leaves it alone if it is still wanted.
    so_free(socket_);
  }

  Socket* get() const { return socket_; }

 private:
  Socket* socket_ = nullptr;
};

// Runs `body` on the descriptor's socket and reports its outcome in the name of `call`.
template <typename T = int, typename Body>
T CallUnlocked(const char* call, int fd, NetError* error, Body body) {
  // Lives until the outcome has been reported. Its destructor takes the stack lock, so the body
  // must not return with that lock held.
  const SocketInUse so(fd);
  if (so.get() == nullptr) return Report<T>("getsock", NetError::kInvalidParameter, error);
  return Report<T>(call, body(so.get()), error);
}

// The same, with `body` under the stack lock.
template <typename T = int, typename Body>
T Call(const char* call, int fd, NetError* error, Body body) {
  // The guard sits inside the lambda so that the lock is gone before `Report` and the destructor
  // of `SocketInUse` run.
  return CallUnlocked<T>(call, fd, error, [&](Socket* so) -> Outcome<T> {
    NetLockGuard lock;
    return body(so);
  });
}

Outcome<int> Open() {
  NetLockGuard lock;
  const int fd = descriptors.slot_alloc();
  if (fd < 0) return NetError::kTooManyFiles;
  // A free descriptor does not imply a free socket: closed ones may still be with TCP, and
  // connections not yet accepted come from the same pool. This can therefore wait, with the
  // descriptor reserved but its entry null.
  Socket* so = allocsock();
  if (const NetError error = tcp_usrreq(so, TcpRequest::kAttach); error != NetError::kNone) {
    // Without this mark `so_free` would take the socket for one that a descriptor still refers to,
    // and not return it to the pool.
    so->so_state |= SS_NOFDREF;
    so_free(so);
    descriptors.slot_free(fd);
    return error;
  }
  descriptor_sockets[fd] = so;
  return fd;
}

Outcome<int> AcceptQueued(Socket* listener, sockaddr* peer) {
  // The descriptor comes first, so that running out of them leaves the connection queued for a
  // later accept.
  const int fd = descriptors.slot_alloc();
  if (fd < 0) return NetError::kTooManyFiles;
  Socket* so = so_take_connection(listener);
  descriptor_sockets[fd] = so;
  if (peer != nullptr) {
    *peer = {};
    // A connection that ended while queued is still handed out, with a zeroed peer address.
    if (!so->Is(kSocketDisconnected)) tcp_usrreq(so, TcpRequest::kAccept, peer);
  }
  return fd;
}

NetError Connect(Socket* so, sockaddr peer) {
  if (so->Is(kSocketConnected | kSocketConnecting)) return NetError::kIsConnected;
  NetError error = tcp_usrreq(so, TcpRequest::kConnect, &peer);
  if (error == NetError::kNone) {
    while (so->Is(kSocketConnecting) && so->error == NetError::kNone) so_sleep(so, 0);
    // Taking the error clears it, so a failed attempt is reported once and does not spoil the next
    // call.
    error = so->TakeError();
    // Closed by another thread while it waited.
    if (error == NetError::kNone && so->Is(SS_NOFDREF)) error = NetError::kConnectionAborted;
  }
  // Also cleared after a failure, or the check at the top would answer `kIsConnected` to another
  // attempt.
  so->so_state &= ~kSocketConnecting;
  return error;
}

// The order decides the answer when several reasons hold: a closed sending side comes before a
// stored error. The error is read without being cleared, so `recv` can still take it.
NetError CheckCanSend(const Socket* so) {
  if (so->Is(kSocketCannotSend)) return NetError::kBrokenPipe;
  if (so->error != NetError::kNone) return so->error;
  return so->Is(kSocketConnected) ? NetError::kNone : NetError::kNotConnected;
}

// Holds a ring's mutex, and lends it to other threads while its holder waits on the ring.
class RingTurn : Pinned {
 public:
  explicit RingTurn(sock_ring* ring) : ring_(ring) { kthread_obtain_internal(ring_->mutex); }
  ~RingTurn() { kthread_release(ring_->mutex); }

  // Called with the stack lock, which is taken again after the mutex.
  void Wait() {
    // Registering before either lock is released means that a wake sent between the release and
    // the wait is not lost.
    semaphore* event = ring_->waiters.Register();
    // Ends after the mutex has been obtained again, which keeps the order of mutex first, stack
    // lock second. The reverse order could deadlock with a thread that holds the mutex and wants
    // the stack lock.
    NetLockRelease unlocked;
    kthread_release(ring_->mutex);
    sema_wait(*event, "p:sbwait");
    kthread_obtain_internal(ring_->mutex);
  }

 private:
  sock_ring* ring_;
};

// Queues the data in rounds. For 20000 bytes and an empty ring, the first round copies 16383 and
// the second waits for room before it copies the other 3617. The mutex is kept between rounds
// except while waiting.
NetError Send(Socket* so, std::span<const uint8_t> data) {
  RingTurn turn(&so->send_ring);
  NetLockGuard lock;
  for (;;) {
    if (const NetError error = CheckCanSend(so); error != NetError::kNone) return error;
    if (so->send_ring.space() < kSendLowWater) {
      // The state is checked again after the wait, because a closing socket wakes senders too.
      turn.Wait();
      continue;
    }
    int copied = 0;
    {
      NetLockRelease unlocked;  // the copy must not hold up the network thread
      // The room found above can only grow meanwhile, since the mutex keeps other senders out.
      copied = so->send_ring.sb_copy_in(data);
    }
    // Another thread may have closed the socket meanwhile, and its FIN has gone after the bytes
    // that were held then: what was copied is not sent.
    if (const NetError error = CheckCanSend(so); error != NetError::kNone) return error;
    // From here on TCP sees the bytes as part of the stream, so this needs the stack lock and the
    // check just made.
    so->send_ring.sb_commit(copied);
    data = data.subspan(copied);
    // Asked in each round, not once at the end: a later round may wait for room that appears only
    // when TCP gets rid of these bytes.
    const NetError error = tcp_usrreq(so, TcpRequest::kSend);
    if (error != NetError::kNone || data.empty()) return error;
  }
}

// Held bytes are delivered before an error or the end of the stream is reported. An empty buffer
// skips the wait and gives 0.
Outcome<int> Receive(Socket* so, std::span<uint8_t> buffer) {
  RingTurn turn(&so->receive_ring);
  NetLockGuard lock;
  while (so->receive_ring.held() == 0 && !buffer.empty()) {
    // The error is taken, so the next call goes on to the tests below and reports the end of the
    // stream or a missing connection.
    if (so->error != NetError::kNone) return so->TakeError();
    if (so->Is(kSocketCannotReceive)) return 0;
    // A socket that is still connecting may wait here for its first bytes.
    if (!so->Is(kSocketConnected | kSocketConnecting)) return NetError::kNotConnected;
    turn.Wait();
  }
  const int count = so->receive_ring.sb_take(buffer);
  // TCP hears of the room only after the bytes have left the ring. The `pcb` can be gone while
  // held bytes are still being read.
  if (so->pcb != nullptr) tcp_usrreq(so, TcpRequest::kDataTaken);
  return count;
}

// Registers the caller with `queue`. If the event is there already, its wait will end at once.
semaphore* BeginWait(WaitQueue* queue, bool ready) {
  semaphore* event = queue->Register();
  // Must follow `Register`, or the caller's own event would miss the wake. Other threads in the
  // queue are woken too and test their condition again.
  if (ready) queue->WakeAll();
  return event;
}

bool IsSocketLevel(SocketOption option) {
  // The upper half is the level: `kKeepAlive` gives 256 like `kDebug`, while `kTcpNoDelay` gives 6
  // and goes to TCP.
  return static_cast<uint32_t>(option) >> 16 == static_cast<uint32_t>(SocketOption::kDebug) >> 16;
}

void SwitchOption(Socket* so, SocketOption option, bool on) {
  so->options = on ? so->options | OptionBit(option) : so->options & ~OptionBit(option);
}

NetError SetOption(Socket* so, SocketOption option, int value) {
  if (!IsSocketLevel(option)) return tcp_set_option(so, option, value);
  switch (option) {
    case SocketOption::kDebug:
    case SocketOption::kKeepAlive:
    case SocketOption::kDontRoute:
    case SocketOption::kReuseAddress:
    case SocketOption::kExactBind:
      SwitchOption(so, option, value != 0);
      return NetError::kNone;
    // A known option, but its value does not fit an int; the overload that takes a `Linger` sets
    // it.
    case SocketOption::kLinger:
      return NetError::kInvalidParameter;
    default:
      return NetError::kNoProtocolOption;
  }
}

}  // namespace

int socket(NetError* error) {
  net_lock_assert_free();
  return Report("socket", Open(), error);
}

int bind(int fd, const sockaddr& local, NetError* error) {
  // `tcp_usrreq` takes a pointer to a mutable address, so the lambda owns a copy and the caller's
  // stays untouched.
  return Call("bind", fd, error, [address = local](Socket* so) mutable {
    return tcp_usrreq(so, TcpRequest::kBind, &address);
  });
}

int listen(int fd, int backlog, NetError* error) {
  return Call("listen", fd, error, [&](Socket* so) {
    const NetError result = tcp_usrreq(so, TcpRequest::kListen);
    // A refused request leaves the socket as it was. Otherwise a backlog of 10 becomes 5 and -3
    // becomes 0, and listening again just changes the limit.
    if (result == NetError::kNone) {
      so->accepting = true;
      so->queue_limit = std::clamp(backlog, 0, kMaxBacklog);
    }
    return result;
  });
}

int accept(int fd, sockaddr* peer, NetError* error) {
  return Call("accept", fd, error, [&](Socket* so) -> Outcome<int> {
    if (!so->accepting) return NetError::kInvalidParameter;
    // A connection already queued is handed out even when the listener can no longer receive, but
    // a stored error comes first.
    while (so->so_qlen == 0 && so->error == NetError::kNone) {
      if (so->Is(kSocketCannotReceive)) return NetError::kConnectionAborted;
      so_sleep(so, 0);
    }
    if (so->error != NetError::kNone) return so->TakeError();
    return AcceptQueued(so, peer);
  });
}

semaphore* accept_begin(int fd, NetError* error) {
  return Call<semaphore*>("accept_begin", fd, error, [](Socket* so) -> Outcome<semaphore*> {
    if (!so->accepting) return NetError::kInvalidParameter;
    if (so->so_qlen == 0 && so->Is(kSocketCannotReceive)) return NetError::kConnectionAborted;
    // Checking the queue and registering happen under one hold of the stack lock, so a connection
    // cannot arrive unnoticed between the two.
    return BeginWait(&so->sleepers, so->so_qlen > 0);
  });
}

int accept_complete(int fd, sockaddr* peer, NetError* error) {
  return Call("accept_complete", fd, error, [&](Socket* so) -> Outcome<int> {
    // Errors and state changes wake `sleepers` as well as new connections do, so these are ruled
    // out before the queue is touched.
    if (so->error != NetError::kNone) return so->TakeError();
    if (so->Is(kSocketCannotReceive)) return NetError::kConnectionAborted;
    return AcceptQueued(so, peer);
  });
}

void so_sleepcan(int fd) {
  Call("so_sleepcan", fd, &discarded_error,
       [](Socket* so) -> int { return so->sleepers.Withdraw("p:so_sleepcan"); });
}

int connect(int fd, const sockaddr& peer, NetError* error) {
  return Call("connect", fd, error, [&](Socket* so) { return Connect(so, peer); });
}

int getsockname(int fd, sockaddr* local, NetError* error) {
  return Call("getsockname", fd, error,
              [&](Socket* so) { return tcp_usrreq(so, TcpRequest::kLocalAddress, local); });
}

int getpeername(int fd, sockaddr* peer, NetError* error) {
  return Call("getpeername", fd, error, [&](Socket* so) {
    if (!so->Is(kSocketConnected)) return NetError::kNotConnected;
    return tcp_usrreq(so, TcpRequest::kPeerAddress, peer);
  });
}

int send(int fd, std::span<const uint8_t> data, NetError* error) {
  // All or nothing for the caller: if an error stops a later round, the bytes queued by earlier
  // ones are not reported.
  return CallUnlocked("send", fd, error, [&](Socket* so) -> Outcome<int> {
    if (const NetError result = Send(so, data); result != NetError::kNone) return result;
    return static_cast<int>(data.size());
  });
}

int recv(int fd, std::span<uint8_t> buffer, NetError* error) {
  return CallUnlocked("recv", fd, error, [&](Socket* so) { return Receive(so, buffer); });
}

semaphore* recv_begin(int fd, NetError* error) {
  return Call<semaphore*>("recv_begin", fd, error, [](Socket* so) -> semaphore* {
    const bool has_data = so->receive_ring.held() > 0;
    // Mirrors the exits of `Receive`: when this is false and the ring is empty, `recv` returns
    // without waiting.
    const bool more_may_come = so->error == NetError::kNone && !so->Is(kSocketCannotReceive) &&
                               so->Is(kSocketConnected | kSocketConnecting);
    if (!has_data && !more_may_come) return nullptr;
    return BeginWait(&so->receive_ring.waiters, has_data);
  });
}

void recv_complete(int fd) {
  // Passing through the stack lock lets the thread that woke the caller finish first.
  const SocketInUse so(fd);
}

void recv_cancel(int fd) {
  Call("recv_cancel", fd, &discarded_error,
       [](Socket* so) -> int { return so->receive_ring.waiters.Withdraw("p:sbwaitcan"); });
}

int send_room(int fd, NetError* error) {
  return Call("send_room", fd, error, [](Socket* so) -> Outcome<int> {
    if (const NetError reason = CheckCanSend(so); reason != NetError::kNone) return reason;
    const int space = so->send_ring.space();
    // Room below the low water mark counts as none, because `Send` would wait there.
    return space < kSendLowWater ? 0 : space;
  });
}

semaphore* send_begin(int fd, NetError* error) {
  return Call<semaphore*>("send_begin", fd, error, [](Socket* so) -> semaphore* {
    if (CheckCanSend(so) != NetError::kNone) return nullptr;
    // The same threshold as in `Send`, so a wait that ends at once means that a send can start.
    return BeginWait(&so->send_ring.waiters, so->send_ring.space() >= kSendLowWater);
  });
}

// Passes through the stack lock for the same reason as `recv_complete`.
void send_complete(int fd) { const SocketInUse so(fd); }

void send_cancel(int fd) {
  Call("send_cancel", fd, &discarded_error,
       [](Socket* so) -> int { return so->send_ring.waiters.Withdraw("p:sbwaitcan"); });
}

int shutdown(int fd, Shutdown how, NetError* error) {
  return Call("shutdown", fd, error, [&](Socket* so) {
    if (how < Shutdown::kReceive || how > Shutdown::kBoth) return NetError::kInvalidParameter;
    // The receiving side is closed here without a request to TCP. For `kBoth` (3) this comes
    // first, then TCP is asked to end the sending side.
    if (how != Shutdown::kSend) so_cant_recv_more(so);
    return how == Shutdown::kReceive ? NetError::kNone : tcp_usrreq(so, TcpRequest::kShutdown);
  });
}

int socket_close(int fd, NetError* error) {
  return Call("socket_close", fd, error, [&](Socket* so) {
    // Both threads can have found the socket before either got the lock. The entry shows which
    // came first.
    if (descriptor_sockets[fd] != so) return NetError::kInvalidParameter;  // another thread won
    // Cleared before `soclose`, which may sleep while lingering: new calls on the descriptor fail
    // from now on. The slot is freed only afterwards, so `Open` cannot hand out the number during
    // that sleep.
    descriptor_sockets[fd] = nullptr;
    const NetError result = soclose(so);
    descriptors.slot_free(fd);
    return result;
  });
}

int setsockopt(int fd, SocketOption option, int value, NetError* error) {
  return Call("setsockopt", fd, error, [&](Socket* so) { return SetOption(so, option, value); });
}

int setsockopt(int fd, SocketOption option, const Linger& value, NetError* error) {
  return Call("setsockopt", fd, error, [&](Socket* so) {
    if (option != SocketOption::kLinger) return NetError::kInvalidParameter;
    SwitchOption(so, option, value.on);
    so->linger_seconds = value.seconds;
    return NetError::kNone;
  });
}

int getsockopt(int fd, SocketOption option, int* value, NetError* error) {
  return Call("getsockopt", fd, error, [&](Socket* so) {
    return IsSocketLevel(option) ? NetError::kNoProtocolOption : tcp_get_option(so, option, value);
  });
}

int getsockopt(int fd, SocketOption option, Linger* value, NetError* error) {
  return Call("getsockopt", fd, error, [&](Socket* so) {
    if (option != SocketOption::kLinger) return NetError::kNoProtocolOption;
    *value = {so->Has(option), so->linger_seconds};
    return NetError::kNone;
  });
}

// The silent forms.

int socket() { return socket(&discarded_error); }
// The pointer is what keeps these silent, since `Report` prints when it is given null.
int bind(int fd, const sockaddr& local) { return bind(fd, local, &discarded_error); }
int listen(int fd, int backlog) { return listen(fd, backlog, &discarded_error); }
int accept(int fd, sockaddr* peer) { return accept(fd, peer, &discarded_error); }
int connect(int fd, const sockaddr& peer) { return connect(fd, peer, &discarded_error); }
int getsockname(int fd, sockaddr* local) { return getsockname(fd, local, &discarded_error); }
int getpeername(int fd, sockaddr* peer) { return getpeername(fd, peer, &discarded_error); }
int send(int fd, std::span<const uint8_t> data) { return send(fd, data, &discarded_error); }
int recv(int fd, std::span<uint8_t> buffer) { return recv(fd, buffer, &discarded_error); }
int send_room(int fd) { return send_room(fd, &discarded_error); }
int shutdown(int fd, Shutdown how) { return shutdown(fd, how, &discarded_error); }
int socket_close(int fd) { return socket_close(fd, &discarded_error); }

int setsockopt(int fd, SocketOption option, int value) {
  return setsockopt(fd, option, value, &discarded_error);
}
int setsockopt(int fd, SocketOption option, const Linger& value) {
  return setsockopt(fd, option, value, &discarded_error);
}
int getsockopt(int fd, SocketOption option, int* value) {
  return getsockopt(fd, option, value, &discarded_error);
}
int getsockopt(int fd, SocketOption option, Linger* value) {
  return getsockopt(fd, option, value, &discarded_error);
}

}  // namespace zor
