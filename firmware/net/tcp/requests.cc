// What the socket layer asks of TCP.

#include "base/assert.h"
#include "net/locks.h"
#include "net/tcp/connection.h"
#include "net/tcp/tcp.h"

namespace zor {
namespace {

constexpr int kDefaultLingerSeconds = 120;
constexpr int kNoDelayIsOn = 4;

NetError Attach(Socket* so) {
  if (so->pcb != nullptr) return NetError::kIsConnected;
  // Disconnect takes a linger time of 0 as an order to drop the connection, so a socket that
  // arrives with lingering on but no time gets the default.
  if (so->Has(SocketOption::kLinger) && so->linger_seconds == 0) {
    so->linger_seconds = kDefaultLingerSeconds;
  }
  return tcp_attach(so);
}

NetError BindIfUnbound(Pcb* pcb) {
  // An empty address means any interface and an ephemeral port.
  return pcb->local.port == 0 ? pcb_bind(pcb, {}) : NetError::kNone;
}

NetError Listen(tcpcb* tp) {
  // Relies on kClosed and kListen being the lowest states. Listening twice is accepted and keeps
  // the port.
  if (tp->state > TcpState::kListen) return NetError::kIsConnected;
  const NetError error = BindIfUnbound(tp->pcb);
  if (error == NetError::kNone) tp->state = TcpState::kListen;
  return error;
}

NetError Connect(tcpcb* tp, const sockaddr& peer) {
  // Takes a port first and leaves the address open; pcb_connect then fills in the address. If that
  // fails, the port stays bound, and a later attempt uses it again.
  NetError error = BindIfUnbound(tp->pcb);
  if (error == NetError::kNone) error = pcb_connect(tp->pcb, peer);
  if (error != NetError::kNone) return error;
  so_connecting(tp->socket());
  tcp_begin_handshake(tp, TcpState::kSynSent);
  return tcp_output(tp);
}

// The user has nothing more to send.
NetError FinishSending(tcpcb* tp) {
  // The new state is what makes tcp_output send the FIN, after the data still in the ring. In the
  // states under default nothing changes, so a second call does no harm.
  switch (tp->state) {
    case TcpState::kClosed:
    case TcpState::kListen:
    case TcpState::kSynSent:
      // Return at once: the connection must not be used after tcp_close.
      tcp_close(tp);
      return NetError::kNone;
    case TcpState::kSynReceived:
    case TcpState::kEstablished:
      tp->state = TcpState::kFinWait1;
      break;
    case TcpState::kCloseWait:
      tp->state = TcpState::kLastAck;
      break;
    default:
      break;
  }
  // Until the user has stopped receiving too, the peer may take as long as it likes.
  if (tp->state >= TcpState::kFinWait2 && tp->socket()->Is(kSocketCannotReceive)) {
    so_disconnected(tp->socket());
    // On2Msl ends the wait once the peer has been silent for long enough. A timer that already
    // runs is kept, so repeated calls do not prolong it.
    if (tp->t_timer[k2MslTimer] == 0) tp->t_timer[k2MslTimer] = kTcpMaxIdle;
  }
  return tcp_output(tp);
}

void Disconnect(tcpcb* tp) {
  Socket* so = tp->socket();
  // Before the handshake is complete there is nothing to finish. After it, lingering for 0 seconds
  // drops the connection at once, and any other setting lets the data and the FIN go out first.
  if (tp->state < TcpState::kEstablished) {
    tcp_close(tp);
  } else if (so->Has(SocketOption::kLinger) && so->linger_seconds == 0) {
    tcp_drop(tp, NetError::kNone);
  } else {
    so_disconnecting(so);
    FinishSending(tp);
  }
}

}  // namespace

NetError tcp_usrreq(Socket* so, TcpRequest request, sockaddr* address) {
  NetLockGuard lock;
  // Has to come before the test below, since a socket has no block until it is attached.
  if (request == TcpRequest::kAttach) return Attach(so);
  if (so->pcb == nullptr) return NetError::kInvalidParameter;
  tcpcb* tp = so->pcb->connection;
  ZOR_ASSERT(tp != 0);

  switch (request) {
    case TcpRequest::kBind:
      return pcb_bind(so->pcb, *address);
    case TcpRequest::kListen:
      return Listen(tp);
    case TcpRequest::kConnect:
      return Connect(tp, *address);
    case TcpRequest::kDetach:
    case TcpRequest::kDisconnect:
      Disconnect(tp);
      return NetError::kNone;
    case TcpRequest::kAbort:
      tcp_drop(tp, NetError::kConnectionAborted);
      return NetError::kNone;
    case TcpRequest::kShutdown:
      so_cant_send_more(so);
      return FinishSending(tp);
    case TcpRequest::kSend:
      return tcp_output(tp);
    // The output code decides whether the added room is worth an update. The state is tested
    // because in kSynSent each call would send the SYN again.
    case TcpRequest::kDataTaken:
      return tp->IsSynchronized() ? tcp_output(tp) : NetError::kNone;
    case TcpRequest::kLocalAddress:
      *address = so->pcb->local;
      return NetError::kNone;
    case TcpRequest::kAccept:
    case TcpRequest::kPeerAddress:
      *address = so->pcb->foreign;
      return NetError::kNone;
    default:
      panic("tcp_usrreq");
  }
}

NetError tcp_set_option(Socket* so, SocketOption option, int value) {
  if (so->pcb == nullptr) return NetError::kConnectionReset;
  if (option != SocketOption::kTcpNoDelay) return NetError::kNoProtocolOption;
  // Applies from the next tcp_output; data that is already waiting is not pushed out here.
  so->pcb->connection->no_delay = value != 0;
  return NetError::kNone;
}

NetError tcp_get_option(Socket* so, SocketOption option, int* value) {
  if (so->pcb == nullptr) return NetError::kConnectionReset;
  const tcpcb* tp = so->pcb->connection;
  switch (option) {
    case SocketOption::kTcpNoDelay:
      *value = tp->no_delay ? kNoDelayIsOn : 0;
      return NetError::kNone;
    case SocketOption::kTcpMaxSegment:
      *value = tp->max_segment;
      return NetError::kNone;
    default:
      return NetError::kNoProtocolOption;
  }
}

}  // namespace zor
