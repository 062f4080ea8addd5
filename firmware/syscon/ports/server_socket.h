// The stream port that carries one accepted TCP connection at a time.
//
// Three threads meet here: the protocol's receiver, its senders, and "ServerThread", which alone
// takes connections and closes them. A descriptor may be closed only when neither side is using
// it, so each side has a small state machine of its own. To end a connection the server thread
// asks both sides to let go, and waits until each has said that it has.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "syscon/platform/platform_services.h"
#include "syscon/ports/accept_server.h"
#include "syscon/ports/port_io.h"
#include "syscon/ports/socket_sender.h"

namespace zor {

class CServerSocket final : public IStreamPortIO, public IAcceptClient {
 public:
  void InitResources() override;
  // Opens the socket for connections to `port`. Returns true.
  bool Init(int port);
  void Shutdown() override;
  void StopSending() override;

  EPortKind GetPortType() const override { return EPortKind::kTcpServer; }
  // -1 while shut down.
  int GetPortNumber() const override { return port_; }

  bool IsConnected() const override { return state_ == State::kConnected; }
  // Turns true with the first receive on the new connection, so that a receiver who asks after each
  // receive knows which connection the bytes came from.
  bool ConnectionChanged() override;
  // Always true: without a connection the data is dropped.
  bool Send(ByteSpan data) override;
  int ReceiveTimeout(MutableByteSpan buffer, int timeout_ms) override;

  bool AcceptConnection(int descriptor) override;
  bool IsAvailable() override;
  bool IsUsable() override;

 private:
  // While a connection ends, Rx and Tx name the one side that has yet to let go.
  enum class State {
    kShutDown,
    kNotConnected,
    kConnected,
    kRxDisconnecting,
    kTxDisconnecting,
    kReconnecting,
    kRxReconnecting,
    kTxReconnecting,
    kShuttingDown,
    kRxShuttingDown,
    kTxShuttingDown,
  };
  // kDelay: the receiver waits, without a connection.
  enum class RxState { kNotConnected, kConnected, kDelay, kReceive };
  enum class TxState { kNotConnected, kConnected, kSend };
  // What the server thread waits for, most urgent first.
  enum class Trigger { kTxDisconnected, kRxDisconnected, kNewConnection, kStart, kShutdown };
  static constexpr size_t kTriggerCount = 5;

  struct Transition {
    State from;
    Trigger trigger;
    // The next state is `to`, unless the action takes a new connection.
    void (CServerSocket::*action)();
    State to;
  };
  static const Transition kTransitions[];

  // A semaphore that holds at most one unit.
  class Event {
   public:
    void Signal();
    // Withdraws the signal, whether or not a waiter has taken its unit. True if there was one.
    bool Clear();
    PlatformSemaphoreType* sema() { return &sema_; }

   private:
    bool signalled_ = false;
    PlatformSemaphoreType sema_;
  };

  void debugPrefix() const override;
  [[noreturn]] void InvalidState(const char* operation, const char* machine,
                                 const char* state) const;

  // The server thread. All but the first two need the state mutex.
  void ServerThread();
  Trigger WaitForTrigger();
  void Step(Trigger trigger);
  Event& EventOf(Trigger trigger) { return events_[static_cast<size_t>(trigger)]; }
  bool IsShuttingDown() const;
  void ConnectIfPending();
  void RefusePending();
  void Disconnect();
  void Close();
  void CloseAndConnect();
  void rxconnect_request();
  void txconnect_request();
  void rxdisconnect_request();
  void txdisconnect_request();

  // These need their side's mutex. The two waits release it meanwhile.
  void WaitForConnection(int timeout_ms);
  int WaitForData(MutableByteSpan buffer, int timeout_ms);
  void ReleaseRx();
  void ReleaseTx();

  bool Initd = false;
  int port_ = -1;
  PlatformThreadType thread_;
  std::array<Event, kTriggerCount> events_;
  std::atomic<bool> connection_changed_ = false;

  PlatformMutexType state_mutex_;  // Taken before either side's.
  State state_ = State::kShutDown;
  int descriptor_ = -1;
  int pending_descriptor_ = -1;  // From the acceptor, which waits until it is -1 again.

  PlatformMutexType rx_mutex_;
  RxState rx_state_ = RxState::kNotConnected;
  bool rx_connection_is_new_ = false;
  Event rx_connect_notice_;
  Event rx_disconnect_notice_;

  PlatformMutexType send_lock_;  // One Send at a time.
  PlatformMutexType tx_mutex_;
  TxState tx_state_ = TxState::kNotConnected;
  bool tx_disconnect_pending_ = false;
  bool sending_stopped_ = false;
  SocketSender sender_;
};

}  // namespace zor
