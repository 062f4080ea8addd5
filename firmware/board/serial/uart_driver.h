// The hardware under a BufferedUart. A driver moves bytes only through its owner's ring accessors,
// and is always called with the owner's channel lock held, so it needs no lock of its own.
#pragma once

#include "board/serial/uart.h"

namespace zor {

class BufferedUart;

class UartDriver {
 public:
  // The two halves of Open(): reset the driver's own state, and program the line.
  virtual void Init() = 0;
  virtual void Setup(const LineSettings& settings) = 0;

  virtual void Open(BufferedUart* owner, const LineSettings& settings) = 0;
  virtual void Close() = 0;

  // Moves received bytes into the owner's ring, and bytes to send out of it.
  virtual void RxService() = 0;
  virtual void TxService() = 0;

  // Waits until the hardware has sent everything. Returns 0, or 1 if it gave up.
  virtual int Drain() = 0;

  // Handles an event of the hardware.
  virtual void Service() = 0;

  BufferedUart* owner() const { return owner_; }

 protected:
  ~UartDriver() = default;

  BufferedUart* owner_ = nullptr;
};

}  // namespace zor
