/*
 * Runs a server port as three state machines: the connection's, which the server thread steps
 * through a table, the receiver's and the sender's. The acceptor leaves a descriptor in
 * pending_descriptor_, and the server thread takes it and enables both sides. To close or replace
 * a connection it asks both sides to let go, and closes the descriptor once each has answered with
 * its event. State_mutex_ is taken before rx_mutex_ or tx_mutex_, never after them.
 */
#include "syscon/ports/server_socket.h"

#include <algorithm>
#include <utility>

#include "base/assert.h"
#include "base/numbers.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"
#include "net/socket.h"

namespace zor {
namespace {

using Self = CServerSocket;

constexpr int kHandOverPollMs = 10;

// NameOf indexes these tables by the enum's value, so their order must follow the enums.
constexpr std::array kStateNames = {
    "SHUT_DOWN",        "NOT_CONNECTED",    "CONNECTED",        "RX_DISCONNECTING",
    "TX_DISCONNECTING", "RECONNECTING",     "RX_RECONNECTING",  "TX_RECONNECTING",
    "SHUTTING_DOWN",    "RX_SHUTTING_DOWN", "TX_SHUTTING_DOWN",
};
constexpr std::array kRxStateNames = {"NOT_CONNECTED", "CONNECTED", "DELAY", "RECEIVE"};
constexpr std::array kTxStateNames = {"NOT_CONNECTED", "CONNECTED", "SEND"};

template <typename State>
const char* NameOf(State state, std::span<const char* const> names) {
  const auto index = static_cast<size_t>(state);
  return index < names.size() ? names[index] : "-INVALID-";
}

// Lets go of a mutex that the caller holds, for its own lifetime.
class Unlocked : Pinned {
 public:
  explicit Unlocked(PlatformMutexType& mutex) : mutex_(mutex) {
    CPlatformServices::MutexUnlock(&mutex_);
  }
  // Others may have changed the guarded fields meanwhile, so the caller must look at them afresh
  // after this scope.
  ~Unlocked() { CPlatformServices::MutexLock(&mutex_); }

 private:
  PlatformMutexType& mutex_;
};

}  // namespace

// In each state the server thread waits for exactly the triggers that have a row.
const CServerSocket::Transition CServerSocket::kTransitions[] = {
    {State::kShutDown, Trigger::kStart, nullptr, State::kNotConnected},
    {State::kShutDown, Trigger::kNewConnection, &Self::RefusePending, State::kShutDown},
    {State::kNotConnected, Trigger::kNewConnection, &Self::ConnectIfPending, State::kNotConnected},
    {State::kNotConnected, Trigger::kShutdown, nullptr, State::kShutDown},
    {State::kConnected, Trigger::kNewConnection, &Self::Disconnect, State::kReconnecting},
    {State::kConnected, Trigger::kRxDisconnected, &Self::txdisconnect_request,
     State::kTxDisconnecting},
    {State::kConnected, Trigger::kTxDisconnected, &Self::rxdisconnect_request,
     State::kRxDisconnecting},
    {State::kConnected, Trigger::kShutdown, &Self::Disconnect, State::kShuttingDown},
    {State::kRxDisconnecting, Trigger::kRxDisconnected, &Self::Close, State::kNotConnected},
    {State::kTxDisconnecting, Trigger::kTxDisconnected, &Self::Close, State::kNotConnected},
    {State::kReconnecting, Trigger::kRxDisconnected, nullptr, State::kTxReconnecting},
    {State::kReconnecting, Trigger::kTxDisconnected, nullptr, State::kRxReconnecting},
    {State::kRxReconnecting, Trigger::kRxDisconnected, &Self::CloseAndConnect,
     State::kNotConnected},
    {State::kTxReconnecting, Trigger::kTxDisconnected, &Self::CloseAndConnect,
     State::kNotConnected},
    {State::kShuttingDown, Trigger::kRxDisconnected, nullptr, State::kTxShuttingDown},
    {State::kShuttingDown, Trigger::kTxDisconnected, nullptr, State::kRxShuttingDown},
    {State::kRxShuttingDown, Trigger::kRxDisconnected, &Self::Close, State::kShutDown},
    {State::kTxShuttingDown, Trigger::kTxDisconnected, &Self::Close, State::kShutDown},
};

// Threads that share no mutex signal and clear the same event.
void CServerSocket::Event::Signal() {
  const CriticalSection critical;
  // The flag keeps the semaphore's count at one at most: two signals before a Clear wake the
  // waiter once.
  if (!std::exchange(signalled_, true)) sema_post_without_switch(sema_);
}

bool CServerSocket::Event::Clear() {
  const CriticalSection critical;
  // Takes the count if no wait has taken it yet, so that flag and semaphore are reset together.
  sema_try_wait(sema_);
  return std::exchange(signalled_, false);
}

void CServerSocket::InitResources() {
  ZOR_ASSERT(!Initd);
  Initd = true;
  CPlatformServices::ThreadStart<&CServerSocket::ServerThread>(&thread_, this, "ServerThread");
}

bool CServerSocket::Init(int port) {
  ZOR_ASSERT(Initd);
  port_ = port;
  connection_changed_ = false;
  sending_stopped_ = false;
  // If a shutdown is still under way, the event stays set until the thread reaches kShutDown, the
  // one state that waits for it.
  EventOf(Trigger::kStart).Signal();
  return true;
}

void CServerSocket::Shutdown() {
  ZOR_ASSERT(Initd);
  // A socket that was never opened would keep the request, and obey it after its next Init.
  if (port_ != -1) EventOf(Trigger::kShutdown).Signal();
  port_ = -1;
}

void CServerSocket::StopSending() {
  // Send lets go of this mutex while it transmits, so a blocked send does not hold this up.
  const MutexLock lock(tx_mutex_);
  sending_stopped_ = true;
  if (tx_state_ == TxState::kSend) sender_.Abort();
}

bool CServerSocket::ConnectionChanged() { return connection_changed_.exchange(false); }

void CServerSocket::debugPrefix() const {
  printf("port %d", port_);
  PrintIdentity();
}

void CServerSocket::InvalidState(const char* operation, const char* machine,
                                 const char* state) const {
  panic("port %d@%p: %s: %s state %s invalid", port_, static_cast<const void*>(this), operation,
        machine, state);
}

// ---- The acceptor's side ----

bool CServerSocket::IsShuttingDown() const {
  return state_ == State::kShutDown || state_ == State::kShuttingDown ||
         state_ == State::kRxShuttingDown || state_ == State::kTxShuttingDown;
}

// Returns true once the server thread has taken the descriptor or closed it; either way it is no
// longer the caller's. On a connected socket this lasts until both sides have let the old
// connection go.
bool CServerSocket::AcceptConnection(int descriptor) {
  const MutexLock lock(state_mutex_);
  if (IsShuttingDown()) return false;
  pending_descriptor_ = descriptor;
  EventOf(Trigger::kNewConnection).Signal();
  while (pending_descriptor_ != -1) {
    // The server thread needs the mutex to take the descriptor, so it must be free during the
    // sleep.
    const Unlocked unlocked(state_mutex_);
    CPlatformServices::Sleep(kHandOverPollMs);
  }
  return true;
}

bool CServerSocket::IsAvailable() {
  const MutexLock lock(state_mutex_);
  return state_ == State::kNotConnected;
}

bool CServerSocket::IsUsable() {
  const MutexLock lock(state_mutex_);
  return !IsShuttingDown();
}

// ---- The server thread ----

void CServerSocket::ServerThread() {
  for (;;) {
    const Trigger trigger = WaitForTrigger();
    const MutexLock lock(state_mutex_);
    Step(trigger);
  }
}

CServerSocket::Trigger CServerSocket::WaitForTrigger() {
  std::array<semaphore*, kTriggerCount> watched{};
  for (const Transition& row : kTransitions) {
    // Read without the mutex, as only this thread writes state_. An event without a row here stays
    // set: a shutdown during kReconnecting is obeyed once the new connection is in place.
    if (row.from == state_) watched[ToUnderlying(row.trigger)] = EventOf(row.trigger).sema();
  }
  const auto trigger = static_cast<Trigger>(procure_many(watched, nullptr, "procure"));
  // The wait took only the semaphore's count. With the flag still set, the next Signal would post
  // nothing.
  EventOf(trigger).Clear();
  return trigger;
}

void CServerSocket::Step(Trigger trigger) {
  for (const Transition& row : kTransitions) {
    if (row.from != state_ || row.trigger != trigger) continue;
    // Set before the action runs, because ConnectIfPending may replace it with kConnected.
    state_ = row.to;
    if (row.action != nullptr) (this->*row.action)();
    return;
  }
  InvalidState("ServerThread", "server", NameOf(state_, kStateNames));
}

void CServerSocket::ConnectIfPending() {
  if (pending_descriptor_ == -1) return;
  // The -1 ends the wait in AcceptConnection, which still needs the mutex and so returns after
  // both sides are connected.
  descriptor_ = std::exchange(pending_descriptor_, -1);
  state_ = State::kConnected;
  // In this order, so that the first byte can be answered.
  txconnect_request();
  rxconnect_request();
}

void CServerSocket::RefusePending() {
  // Reached when the socket shut down after AcceptConnection had checked it. Clearing the field
  // releases the waiting acceptor.
  if (pending_descriptor_ != -1) socket_close(std::exchange(pending_descriptor_, -1));
}

// The sides may answer in either order, which is why the table has an Rx and a Tx state for each
// way of closing. If an idle sender answers first, kReconnecting becomes kRxReconnecting, and the
// receiver's answer then closes the old descriptor and connects the new one.
void CServerSocket::Disconnect() {
  rxdisconnect_request();
  txdisconnect_request();
}

void CServerSocket::Close() {
  if (descriptor_ != -1) socket_close(std::exchange(descriptor_, -1));
}

void CServerSocket::CloseAndConnect() {
  Close();
  ConnectIfPending();
}

void CServerSocket::rxconnect_request() {
  const MutexLock lock(rx_mutex_);
  // A notice left over would end the first receive on the new connection.
  rx_disconnect_notice_.Clear();
  rx_connection_is_new_ = true;
  if (rx_state_ == RxState::kNotConnected) {
    rx_state_ = RxState::kConnected;
  } else if (rx_state_ == RxState::kDelay) {
    // The state stays kDelay here; the receiver leaves it itself when it wakes.
    rx_connect_notice_.Signal();
  } else {
    InvalidState("rxconnect_request", "receive", NameOf(rx_state_, kRxStateNames));
  }
}

void CServerSocket::txconnect_request() {
  const MutexLock lock(tx_mutex_);
  if (tx_state_ != TxState::kNotConnected) {
    InvalidState("txconnect_request", "send", NameOf(tx_state_, kTxStateNames));
  }
  tx_disconnect_pending_ = false;
  sender_.Rearm();
  tx_state_ = TxState::kConnected;
}

void CServerSocket::rxdisconnect_request() {
  const MutexLock lock(rx_mutex_);
  switch (rx_state_) {
    case RxState::kNotConnected:
      // It has let go already and signalled that. A second event would be taken for the end of a
      // later connection.
      break;
    case RxState::kConnected:
      // No receive is running, so the side is released on the receiver's behalf.
      ReleaseRx();
      break;
    case RxState::kDelay:
      // A connection that the receiver has not yet woken to is withdrawn behind its back.
      if (rx_connect_notice_.Clear()) EventOf(Trigger::kRxDisconnected).Signal();
      break;
    case RxState::kReceive:
      // Wakes the receiver, which still uses the descriptor and releases its side when it is done.
      rx_disconnect_notice_.Signal();
      break;
  }
}

void CServerSocket::txdisconnect_request() {
  const MutexLock lock(tx_mutex_);
  if (tx_state_ == TxState::kConnected) {
    ReleaseTx();
  } else if (tx_state_ == TxState::kSend) {
    // The running Send finds this flag after the abort and releases the side itself.
    tx_disconnect_pending_ = true;
    sender_.Abort();
  }
}

// ---- The receive side ----

void CServerSocket::ReleaseRx() {
  rx_state_ = RxState::kNotConnected;
  EventOf(Trigger::kRxDisconnected).Signal();
}

int CServerSocket::ReceiveTimeout(MutableByteSpan buffer, int timeout_ms) {
  const MutexLock lock(rx_mutex_);
  if (rx_state_ == RxState::kConnected) {
    // Raised by the receiver and not at the connect, so that the change shows no earlier than the
    // first receive on the new connection.
    if (std::exchange(rx_connection_is_new_, false)) connection_changed_ = true;
    return WaitForData(buffer, timeout_ms);
  }
  // Any other state means that a second thread is already receiving.
  if (rx_state_ != RxState::kNotConnected) {
    InvalidState("ReceiveTimeout", "receive", NameOf(rx_state_, kRxStateNames));
  }
  WaitForConnection(timeout_ms);
  // Zero even if a connection came: the next call reads from it.
  return 0;
}

void CServerSocket::WaitForConnection(int timeout_ms) {
  rx_state_ = RxState::kDelay;
  {
    const Unlocked unlocked(rx_mutex_);
    CPlatformServices::SemaphoreWaitEither(rx_connect_notice_.sema(), nullptr, timeout_ms);
  }
  // The notice decides, not the result of the wait, so a connection that arrives just as the
  // time-out expires still counts.
  rx_state_ = rx_connect_notice_.Clear() ? RxState::kConnected : RxState::kNotConnected;
}

int CServerSocket::WaitForData(MutableByteSpan buffer, int timeout_ms) {
  NetError error = NetError::kNone;
  semaphore* const data_ready = recv_begin(descriptor_, &error);
  if (data_ready == nullptr) {
    ReleaseRx();
    return 0;
  }

  rx_state_ = RxState::kReceive;
  bool ready = false;
  {
    const Unlocked unlocked(rx_mutex_);
    // Only 0 means data; a disconnect notice and a time-out both leave `ready` false.
    ready = CPlatformServices::SemaphoreWaitEither(data_ready, rx_disconnect_notice_.sema(),
                                                   timeout_ms) == 0;
  }
  int count = 0;
  if (ready) {
    recv_complete(descriptor_);
    count = recv(descriptor_, buffer);
  } else {
    recv_cancel(descriptor_);
  }

  // Clear stands first so that the notice is always used up. A plain time-out also has a count of
  // 0, but without `ready` it keeps the connection. Data read just as a notice came is still
  // returned.
  if (rx_disconnect_notice_.Clear() || (ready && count <= 0)) {
    ReleaseRx();
  } else {
    rx_state_ = RxState::kConnected;
  }
  return std::max(count, 0);
}

// ---- The send side ----

void CServerSocket::ReleaseTx() {
  tx_state_ = TxState::kNotConnected;
  EventOf(Trigger::kTxDisconnected).Signal();
}

bool CServerSocket::Send(ByteSpan data) {
  // Every tally comes to every idle port too, so those are spared the locks.
  if (tx_state_ == TxState::kNotConnected) return true;
  const MutexLock one_at_a_time(send_lock_);
  // Taken after send_lock_, which keeps other senders out while this mutex is released below.
  // Hence kSend cannot be met here.
  const MutexLock lock(tx_mutex_);
  if (tx_state_ == TxState::kNotConnected || sending_stopped_) return true;
  if (tx_state_ != TxState::kConnected) {
    InvalidState("Send", "send", NameOf(tx_state_, kTxStateNames));
  }

  tx_state_ = TxState::kSend;
  NetError error = NetError::kNone;
  {
    // Released so that StopSending and txdisconnect_request can get in to abort. The descriptor
    // stays open, as the server thread waits for ReleaseTx before it closes it.
    const Unlocked unlocked(tx_mutex_);
    error = sender_.Send(descriptor_, data);
    if (error != NetError::kNone && error != NetError::kBrokenPipe) {
      debugf("send: errno %d\n", ToUnderlying(error));
    }
  }
  // Any error gives up the connection, as the peer may have got only a part of the data.
  if (std::exchange(tx_disconnect_pending_, false) || error != NetError::kNone) {
    ReleaseTx();
  } else {
    tx_state_ = TxState::kConnected;
  }
  return true;
}

}  // namespace zor
