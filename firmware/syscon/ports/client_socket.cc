/*
 * Keeps one outgoing connection going from a thread of its own, while callers send and receive on
 * it. Callers do not close the descriptor: a failure or a request to drop only marks the
 * connection and posts disconnect_, and the thread closes it under the state mutex, so it cannot
 * vanish under a call that uses it. InitResources comes first; each Init then wakes the thread.
 */
#include "syscon/ports/client_socket.h"

#include <algorithm>
#include <cstdint>

#include "base/assert.h"
#include "base/printed_address.h"
#include "kernel/console.h"
#include "net/socket.h"

namespace zor {
namespace {

constexpr int kRetryMs = 2000;
constexpr int kHoldMs = 10000;
constexpr int kIdlePollMs = 100;

PlatformMutexType* PrintLock = nullptr;
PlatformMutexType print_lock_storage;

}  // namespace

void CClientSocket::InitResources() {
  ZOR_ASSERT(!Initd);
  if (PrintLock == nullptr) {
    PrintLock = CPlatformServices::MutexCreate(&print_lock_storage);
    printf("CClientSocket::PrintLock = %x\n", unsigned{PrintedAddress(PrintLock)});
  }
  CPlatformServices::ThreadStart<&CClientSocket::ClientThread>(&thread_, this, "ClientThread");
  Initd = true;
}

bool CClientSocket::Init(in_addr address, int port) {
  ZOR_ASSERT(Initd);
  // Tested before anything changes, and needed for the cast below: 65536 would become 0.
  if (!IsIpPortNumber(port)) return false;
  const MutexLock lock(state_mutex_);
  server_ = {address, static_cast<uint16_t>(port)};
  enabled_ = true;
  sending_stopped_ = false;
  connection_changed_ = false;
  CPlatformServices::SemaphorePost(&enable_);
  return true;
}

void CClientSocket::Shutdown() {
  ZOR_ASSERT(Initd);
  StopSending();
  const MutexLock lock(state_mutex_);
  RequestDisconnect();
  // The thread sees this only after its current retry or hold sleep, so the socket may stay open
  // for some seconds.
  enabled_ = false;
}

void CClientSocket::CloseConnection() {
  ZOR_ASSERT(Initd);
  sender_.Abort();  // A blocked send holds the mutex.
  const MutexLock lock(state_mutex_);
  RequestDisconnect();
}

// Without the mutex, which a blocked send holds.
void CClientSocket::StopSending() {
  // Outlasts reconnects: Connect rearms the sender, but only Init clears this flag.
  sending_stopped_ = true;
  sender_.Abort();
}

void CClientSocket::RequestDisconnect() {
  // Gives one post per connection. A second would stay in the semaphore and end the next
  // connection.
  if (!IsUsable()) return;
  disconnect_requested_ = true;
  CPlatformServices::SemaphorePost(&disconnect_);
}

bool CClientSocket::Send(ByteSpan data) {
  const MutexLock one_at_a_time(send_mutex_);
  const MutexLock lock(state_mutex_);
  if (!IsUsable() || sending_stopped_) return false;
  if (sender_.Send(descriptor_, data) == NetError::kNone) return true;
  RequestDisconnect();
  return false;
}

int CClientSocket::ReceiveTimeout(MutableByteSpan buffer, int timeout_ms) {
  {
    const MutexLock lock(state_mutex_);
    if (IsUsable()) return Receive(buffer, std::max(timeout_ms, 0));
  }
  // Slept without the mutex, so that the thread can install a connection meanwhile.
  CPlatformServices::Sleep(timeout_ms > 0 ? timeout_ms : kIdlePollMs);
  return 0;
}

int CClientSocket::Receive(MutableByteSpan buffer, int timeout_ms) {
  NetError error = NetError::kNone;
  if (semaphore* const data_ready = recv_begin(descriptor_, &error)) {
    if (!CPlatformServices::SemaphoreWaitTimeout(data_ready, timeout_ms)) {
      recv_cancel(descriptor_);
      return 0;
    }
    recv_complete(descriptor_);
  }
  const int count = recv(descriptor_, buffer);
  // A time-out has returned above, so a zero here means that the connection has ended.
  if (count <= 0) RequestDisconnect();
  return count;
}

void CClientSocket::ClientThread() {
  for (;;) {
    CPlatformServices::SemaphoreWait(&enable_);
    while (enabled_) {
      if (!Connect()) {
        CPlatformServices::Sleep(kRetryMs);
        continue;
      }
      // A connection lost after 1 s is closed at 10 s, one lost after 60 s at once.
      CPlatformServices::Sleep(kHoldMs);
      CPlatformServices::SemaphoreWait(&disconnect_);
      Close();
    }
  }
}

bool CClientSocket::Connect() {
  sockaddr server;
  {
    const MutexLock lock(state_mutex_);
    server = server_;
  }
  // Connecting can block, so it is done on a copy of the address, without the mutex.
  const int descriptor = socket();
  if (descriptor < 0) return false;
  setsockopt(descriptor, SocketOption::kTcpNoDelay, 1);

  if (connect(descriptor, server) == 0) {
    const MutexLock lock(state_mutex_);
    // The configuration may have changed, or ended, while we waited.
    if (enabled_ && server == server_) {
      descriptor_ = descriptor;
      sender_.Rearm();
      connected_ = true;
      connection_changed_ = true;
      return true;
    }
  }
  socket_close(descriptor);
  return false;
}

void CClientSocket::Close() {
  const MutexLock lock(state_mutex_);
  socket_close(descriptor_);
  connected_ = false;
  disconnect_requested_ = false;
}

}  // namespace zor
