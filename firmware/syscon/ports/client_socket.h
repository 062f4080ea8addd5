// The stream port that keeps an outgoing TCP connection to a server. Its thread tries every 2 s
// until it connects, and holds a connection for at least 10 s before it gives it up, so that a
// server that keeps closing is not hammered.
#pragma once

#include <atomic>

#include "net/address.h"
#include "syscon/platform/platform_services.h"
#include "syscon/ports/port_io.h"
#include "syscon/ports/socket_sender.h"

namespace zor {

class CClientSocket final : public IStreamPortIO {
 public:
  void InitResources() override;
  // Starts connecting. False when `port` is no TCP port.
  bool Init(in_addr address, int port);
  // Drops the connection, and stops connecting.
  void Shutdown() override;
  // Drops the connection, and connects again.
  void CloseConnection() override;
  void StopSending() override;

  EPortKind GetPortType() const override { return EPortKind::kTcpClient; }
  int GetPortNumber() const override { return server_.port; }
  in_addr GetRemoteAddress() const override { return server_.address; }

  bool IsConnected() const override { return connected_; }
  bool ConnectionChanged() override { return connection_changed_.exchange(false); }
  // False without a connection. It waits for a receive in progress, and so for its time-out.
  bool Send(ByteSpan data) override;
  // A negative time-out polls. Without a connection even a poll takes 100 ms.
  int ReceiveTimeout(MutableByteSpan buffer, int timeout_ms) override;

 private:
  void ClientThread();
  bool Connect();
  void Close();
  // These need the state mutex.
  bool IsUsable() const { return connected_ && !disconnect_requested_; }
  void RequestDisconnect();
  int Receive(MutableByteSpan buffer, int timeout_ms);

  bool Initd = false;
  PlatformThreadType thread_;
  PlatformSemaphoreType enable_;
  PlatformSemaphoreType disconnect_;
  std::atomic<bool> connection_changed_ = false;
  SocketSender sender_;

  PlatformMutexType send_mutex_;   // Keeps senders from crowding out the receiver.
  PlatformMutexType state_mutex_;  // Guards what follows. Held through a send or a receive.
  sockaddr server_;
  bool enabled_ = false;
  bool connected_ = false;
  bool disconnect_requested_ = false;
  bool sending_stopped_ = false;
  int descriptor_ = 0;
};

}  // namespace zor
