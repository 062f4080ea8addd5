/*
 * Listens on one TCP port and hands each connection to a registered client. InitResources comes
 * first, as it makes the semaphore that SetServerPort posts and starts the thread that waits for
 * it. Connections are taken but closed at once until SetAccepting opens the way, and also when no
 * client accepts them.
 */
#include "syscon/ports/accept_server.h"

#include <algorithm>

#include "base/assert.h"
#include "kernel/console.h"
#include "net/socket.h"

namespace zor {
namespace {

constexpr int kBacklog = 5;
// An accept that keeps failing must not starve the threads below this one.
constexpr int kRetryMs = 1;

}  // namespace

void CAcceptServer::InitResources() {
  if (Initd) return;
  CPlatformServices::MutexCreate(&mutex_);
  CPlatformServices::SemaphoreCreate(&listening_, 0);
  Initd = true;
  CPlatformServices::ThreadStart<&CAcceptServer::AcceptThread>(&thread_, this, "AcceptThread");
}

bool CAcceptServer::SetServerPort(int port) {
  ZOR_ASSERT(Port == -1);
  // Set before anything can fail, so a second call is fatal even after a failed first one.
  Port = port;
  accepting_ = false;

  const int listener = socket();
  if (listener < 0) {
    puts("Network: Couldn't create socket");
    return false;
  }
  setsockopt(listener, SocketOption::kReuseAddress, 1);
  setsockopt(listener, SocketOption::kTcpNoDelay, 1);
  const bool bound = bind(listener, sockaddr{kAnyAddress, static_cast<uint16_t>(port)}) == 0;
  if (!bound || listen(listener, kBacklog) != 0) {
    puts(bound ? "Network: Listen error" : "Network: Couldn't bind");
    socket_close(listener);
    return false;
  }
  // Must be stored before the post, since the thread uses it as soon as it wakes.
  listener_ = listener;
  CPlatformServices::SemaphorePost(&listening_);
  return true;
}

void CAcceptServer::SetAccepting(bool on) {
  ZOR_ASSERT(Initd);
  ZOR_ASSERT(Port != -1);
  accepting_ = on;
}

bool CAcceptServer::RegisterSocket(IAcceptClient* client) { return ReplaceClient(nullptr, client); }

bool CAcceptServer::UnregisterSocket(IAcceptClient* client) {
  return ReplaceClient(client, nullptr);
}

// Registering replaces a null by the client, so it fails when no slot is empty. HandOver holds the
// same mutex, so a slot cannot change while its client is being offered a connection.
bool CAcceptServer::ReplaceClient(IAcceptClient* from, IAcceptClient* to) {
  const MutexLock lock(mutex_);
  const auto slot = std::ranges::find(slots_, from, &Slot::client);
  if (slot == slots_.end()) return false;
  slot->client = to;
  return true;
}

void CAcceptServer::AcceptThread() {
  CPlatformServices::SemaphoreWait(&listening_);
  for (;;) {
    sockaddr peer;
    const int descriptor = accept(listener_, &peer);
    if (descriptor < 0) {
      CPlatformServices::Sleep(kRetryMs);
    } else if (!accepting_ || !HandOver(descriptor, peer.address)) {
      socket_close(descriptor);
    }
  }
}

bool CAcceptServer::HandOver(int descriptor, in_addr peer) {
  const MutexLock lock(mutex_);
  Slot* const slot = ChooseSlot(peer);
  // The client owns the descriptor only once it has accepted it; on false, AcceptThread closes it.
  if (slot == nullptr || !slot->client->AcceptConnection(descriptor)) return false;
  slot->last_peer = peer;
  return true;
}

// A returning peer goes back to its last client if that is usable, even when an earlier slot is
// available. Otherwise the first available client gets it. Emptied slots keep their last peer,
// hence the null checks.
CAcceptServer::Slot* CAcceptServer::ChooseSlot(in_addr peer) {
  for (Slot& slot : slots_) {
    if (slot.client != nullptr && slot.last_peer == peer && slot.client->IsUsable()) return &slot;
  }
  for (Slot& slot : slots_) {
    if (slot.client != nullptr && slot.client->IsAvailable()) return &slot;
  }
  return nullptr;
}

}  // namespace zor
