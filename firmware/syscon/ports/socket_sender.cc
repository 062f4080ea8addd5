#include "syscon/ports/socket_sender.h"

#include "net/socket.h"

namespace zor {

NetError SocketSender::Send(int descriptor, ByteSpan data) {
  NetError error = NetError::kBrokenPipe;
  {
    const MutexLock lock(mutex_);
    if (aborted_) return error;
    sending_ = true;
    descriptor_ = descriptor;
  }
  const bool sent = send(descriptor, data, &error) >= 0;
  const MutexLock lock(mutex_);
  sending_ = false;
  return sent ? NetError::kNone : error;
}

void SocketSender::Abort() {
  const MutexLock lock(mutex_);
  aborted_ = true;
  if (sending_) shutdown(descriptor_, Shutdown::kSend);
}

void SocketSender::Rearm() {
  const MutexLock lock(mutex_);
  aborted_ = false;
}

}  // namespace zor
