// A send on a TCP socket that another thread can end. A peer that stops reading would otherwise
// hold the sender, and whoever waits for it, for ever.
#pragma once

#include "base/bytes.h"
#include "net/error.h"
#include "syscon/platform/platform_services.h"

namespace zor {

class SocketSender {
 public:
  // Sends all of `data`, waiting for room; kBrokenPipe once aborted. One caller at a time, who
  // keeps the descriptor open meanwhile.
  NetError Send(int descriptor, ByteSpan data);
  // Ends a send in progress by shutting its socket's send side, and fails all later ones.
  void Abort();
  // Lets sends through again, for a new connection.
  void Rearm();

 private:
  PlatformMutexType mutex_;
  bool aborted_ = false;
  bool sending_ = false;
  int descriptor_ = 0;
};

}  // namespace zor
