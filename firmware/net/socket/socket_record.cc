/*
 * Manages the fixed pool of sockets and their life from allocation to reuse. The `next` link
 * serves the free list and a listener's two queues, so a socket is in one of them at a time. TCP
 * reports progress through the `so_` state functions, which change the flags first and then wake
 * the threads that test them. `so_free` is tried whenever a holder lets go, and takes the socket
 * back once no one needs it. socket.cc calls in with the stack lock held.
 */
#include "net/socket/socket_record.h"

#include <array>
#include <utility>

#include "base/assert.h"
#include "net/tcp/tcp.h"

namespace zor {
namespace {

std::array<Socket, kMaxSockets> sockets;
Socket* free_sockets;
WaitQueue pool_waiters;

Socket* TakeFromPool() {
  if (free_sockets == nullptr) tcp_reclaim_socket();
  Socket* so = free_sockets;
  if (so == nullptr) return nullptr;
  free_sockets = so->next;
  // Assigning through the base clears the status fields alone. The ring bytes and mutexes stay,
  // and the counters and wait queues are reset separately below.
  static_cast<SocketStatus&>(*so) = {};
  so->send_ring.Reset();
  so->receive_ring.Reset();
  so->sleepers.Reset();
  return so;
}

// Has a thread that waits for a socket look again, if TCP might now give this one up.
void OfferForReclaim(const Socket* so) {
  if (so->IsAbandoned() && so->Is(kSocketDisconnected)) pool_waiters.WakeOne();
}

// The link of `queue` that points to `so`: its last one for null, and null when `so` is not there.
Socket** FindLink(Socket** queue, const Socket* so) {
  while (*queue != so) {
    if (*queue == nullptr) return nullptr;
    queue = &(*queue)->next;
  }
  return queue;
}

void Enqueue(Socket* listener, Socket** queue, int* count, Socket* so) {
  *FindLink(queue, nullptr) = so;
  so->next = nullptr;
  so->head = listener;
  ++*count;
}

bool Dequeue(Socket** queue, int* count, Socket* so) {
  Socket** link = FindLink(queue, so);
  if (link == nullptr) return false;
  *link = so->next;
  so->head = nullptr;
  --*count;
  return true;
}

bool LeaveIncompleteQueue(Socket* so) {
  // Needs a non-null `head`. False means that the socket has already moved to the complete queue.
  return Dequeue(&so->head->incomplete, &so->head->incomplete_count, so);
}

void AbortQueued(Socket** queue, int* count) {
  while (Socket* so = *queue) {
    // Dequeuing first clears `head`, so that `so_free` no longer keeps a complete connection for
    // `accept`, and the loop advances.
    Dequeue(queue, count, so);
    if (so->pcb != nullptr) {
      tcp_usrreq(so, TcpRequest::kAbort);
    } else {
      so_free(so);
    }
  }
}

NetError DisconnectAndLinger(Socket* so) {
  NetError error = NetError::kNone;
  if (!so->Is(kSocketDisconnecting)) error = tcp_usrreq(so, TcpRequest::kDisconnect);
  // `so_disconnecting` leaves `kSocketConnected` set, so the wait goes on until `so_disconnected`
  // clears it or the time runs out.
  while (error == NetError::kNone && so->Has(SocketOption::kLinger) && so->Is(kSocketConnected)) {
    error = so_sleep(so, so->linger_seconds);
  }
  return error;
}

void ChangeState(Socket* so, uint32_t clear, uint32_t set) {
  so->so_state = (so->so_state & ~clear) | set;
}

}  // namespace

NetError Socket::TakeError() { return std::exchange(error, NetError::kNone); }

void socket_pool_init() {
  pool_waiters.Reset();
  free_sockets = nullptr;
  // Pushes each socket in front of the last, so the list starts with the highest index and ends at
  // index 0.
  for (Socket& so : sockets) so.next = std::exchange(free_sockets, &so);
}

int so_free_count() {
  int count = 0;
  for (const Socket* so = free_sockets; so != nullptr; so = so->next) ++count;
  return count;
}

Socket* allocsock() {
  for (;;) {
    if (Socket* so = TakeFromPool()) return so;
    // A wake is no promise: `so_new_conn` may take the socket first, so the loop tries the pool
    // again.
    pool_waiters.Wait("p:allocsock");
  }
}

void so_free(Socket* so) {
  if (!so->IsAbandoned()) return;
  if (so->pcb != nullptr) return OfferForReclaim(so);
  // A complete connection stays queued even when it is over: `accept` may have been promised it.
  if (so->head != nullptr && !LeaveIncompleteQueue(so)) return;
  so_cant_recv_more(so);
  so->next = std::exchange(free_sockets, so);
  pool_waiters.WakeOne();
}

NetError soclose(Socket* so) {
  AbortQueued(&so->incomplete, &so->incomplete_count);
  AbortQueued(&so->complete, &so->so_qlen);

  NetError error = NetError::kNone;
  if (so->pcb != nullptr && so->Is(kSocketConnected)) error = DisconnectAndLinger(so);
  // Tested again because the disconnect or the linger may have ended the connection. The first
  // error is the one returned.
  if (so->pcb != nullptr) {
    const NetError detach_error = tcp_usrreq(so, TcpRequest::kDetach);
    if (error == NetError::kNone) error = detach_error;
  }
  ZOR_ASSERT((so->so_state & SS_NOFDREF) == 0);
  so->so_state |= SS_NOFDREF;
  so_free(so);
  return error;
}

Socket* so_take_connection(Socket* so) {
  ZOR_ASSERT(so->so_qlen > 0);
  Socket* connection = so->complete;
  Dequeue(&so->complete, &so->so_qlen, connection);
  // A descriptor refers to the connection from now on, so `so_free` must leave it alone until
  // `soclose`.
  connection->so_state &= ~SS_NOFDREF;
  return connection;
}

// Zero seconds means no limit. `kNone` says only that the thread was woken, so callers test their
// condition again.
NetError so_sleep(Socket* so, int seconds) {
  if (seconds > 0) {
    return so->sleepers.WaitFor(seconds, "p1:so_sleep") ? NetError::kNone : NetError::kTimeout;
  }
  so->sleepers.Wait("p:so_sleep");
  return NetError::kNone;
}

Socket* so_new_conn(Socket* listener) {
  const int queued = listener->incomplete_count + listener->so_qlen;
  // Allows half as many again as the limit: with 5, 5 * 3 / 2 = 7, so an eighth is admitted and a
  // ninth refused. A limit of 0 still admits one.
  if (queued > listener->queue_limit * 3 / 2) return nullptr;
  // Not `allocsock`, which would wait; an empty pool turns the connection away.
  Socket* so = TakeFromPool();
  if (so == nullptr) return nullptr;

  so->options = listener->options;
  so->linger_seconds = listener->linger_seconds;
  so->so_state = listener->so_state | SS_NOFDREF;
  Enqueue(listener, &listener->incomplete, &listener->incomplete_count, so);
  if (tcp_usrreq(so, TcpRequest::kAttach) == NetError::kNone) return so;
  // Already queued by now, so this also takes it out of the incomplete queue.
  so_free(so);
  return nullptr;
}

void so_connecting(Socket* so) {
  ChangeState(so, kSocketConnected | kSocketDisconnecting, kSocketConnecting);
}

void so_connected(Socket* so) {
  ChangeState(so, kSocketConnecting | kSocketDisconnecting, kSocketConnected);
  // Saved first, because leaving the queue clears `head`. The listener is woken for `accept`; a
  // socket without one wakes its own threads in `connect`.
  Socket* listener = so->head;
  if (listener != nullptr && LeaveIncompleteQueue(so)) {
    Enqueue(listener, &listener->complete, &listener->so_qlen, so);
    sock_wake_all(listener);
  } else {
    sock_wake_all(so);
  }
}

void so_disconnecting(Socket* so) {
  ChangeState(so, kSocketConnecting,
              kSocketDisconnecting | kSocketCannotSend | kSocketCannotReceive);
  sock_wake_all(so);
}

void so_disconnected(Socket* so) {
  ChangeState(so, kSocketConnecting | kSocketConnected | kSocketDisconnecting,
              kSocketDisconnected | kSocketCannotSend | kSocketCannotReceive);
  sock_wake_all(so);
  // Comes after the state change, since the offer is made only for a disconnected socket.
  OfferForReclaim(so);
}

void so_cant_send_more(Socket* so) {
  so->so_state |= kSocketCannotSend;
  // Woken senders check the state again and fail with `kBrokenPipe`.
  so->send_ring.waiters.WakeAll();
}

void so_cant_recv_more(Socket* so) {
  so->so_state |= kSocketCannotReceive;
  so->receive_ring.waiters.WakeAll();
}

void sock_wake_all(Socket* so) {
  so->sleepers.WakeAll();
  so->send_ring.waiters.WakeAll();
  so->receive_ring.waiters.WakeAll();
}

}  // namespace zor
