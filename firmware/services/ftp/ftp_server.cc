#include "services/ftp/ftp_server.h"

#include <array>

#include "base/bytes.h"
#include "kernel/thread.h"
#include "kernel/timer.h"
#include "services/ftp/ftp_line.h"
#include "services/ftp/ftp_reply.h"
#include "services/ftp/ftp_session.h"
#include "services/socket_wait.h"

namespace zor {

Hook<void()> ftp_reconfigure_hook;

namespace {

constexpr int kBacklog = 5;
constexpr uint32_t kStackSize = 65536;
constexpr std::chrono::seconds kIdleLimit{180};
constexpr size_t kMaxCommandLine = 1024;

kthread_t thread;

// Turns other callers away meanwhile. False when the client has gone or kept silent.
bool AwaitCommand(const TcpSocket& listener, const TcpSocket& control, const sockaddr& client) {
  enum class Event { kCommand, kTimeout, kCaller };
  ScopedTimeout idle(kIdleLimit);
  while (true) {
    SocketWait<Event> wait;
    if (!wait.ForData(control.fd(), Event::kCommand)) return false;
    wait.For(idle.sema(), Event::kTimeout);
    wait.ForConnection(listener.fd(), Event::kCaller);
    switch (wait.First()) {
      case Event::kCommand:
        return true;
      case Event::kTimeout:
        ftpReply(control, 223, "Inactivity timeout, closing connection");
        return false;
      case Event::kCaller:
        ftpReply(listener.CompleteAccept(nullptr), 420, "host %s port %u already connected",
                 inet_ntoa(client.address).c_str(), client.port);
        break;
    }
  }
}

void ServeClient(const TcpSocket& listener, const TcpSocket& control, const sockaddr& client) {
  FtpSession session(control, client);
  FtpLineReader<kMaxCommandLine> lines;
  session.Greet();
  while (!session.ended() && AwaitCommand(listener, control, client)) {
    std::array<uint8_t, 256> chunk;
    const int size = recv(control.fd(), chunk);
    if (size <= 0) return;
    for (const char c : AsText(std::span(chunk).first(size))) {
      const auto line = lines.Feed(c);
      if (!line) continue;
      line->too_long ? ftpReply(control, 500, "Command line too long.")
                     : session.Execute(line->text);
    }
  }
}

void ftpdTask() {
  const TcpSocket listener = TcpSocket::Listen({kAnyAddress, kFtpPort}, kBacklog);
  if (!listener) return;
  while (true) {
    sockaddr client;
    const TcpSocket control(accept(listener.fd(), &client));
    if (control) {
      ServeClient(listener, control, client);
    } else {
      kthread_sleep_for(100ms);  // Out of descriptors, and the caller still waits: do not spin.
    }
  }
}

}  // namespace

void ftpdInit(int priority) { kthread_spawn<ftpdTask>(thread, "ftpd", priority, kStackSize); }

}  // namespace zor
