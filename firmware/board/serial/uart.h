// A serial channel: a processor port, an FPGA channel or an end of the internal pipe.
// One reader and one writer may work at the same time. Short counts are the only error signal.
#pragma once

#include <cstdint>
#include <span>

#include "kernel/semaphore.h"

namespace zor {

enum class Parity : int { kNone = 0, kOdd = 1, kEven = 2 };

struct LineSettings {
  int baud;
  int data_bits;  // 5 to 8
  Parity parity;
  int stop_bits;  // 1 or 2
  int flow;       // kept, but no driver acts on it

  bool operator==(const LineSettings&) const = default;
};

class Uart {
 public:
  // Call once, before anything else. Returns 0.
  virtual int init() = 0;

  virtual void configure(const LineSettings& settings) = 0;
  virtual bool is_configured_as(const LineSettings& settings) = 0;

  // Starts a timed read: returns a semaphore that is posted once `level` bytes are buffered.
  // Having taken it, call read() without waiting; having given up, call read_cancel().
  virtual semaphore* read_begin(int level) = 0;

  // Returns the bytes copied: all that were asked for if `wait`, else those that were buffered.
  virtual int read(std::span<uint8_t> buffer, bool wait) = 0;

  virtual void read_cancel() = 0;

  // Returns the bytes accepted: all of them if `wait`, else those that fitted.
  virtual int write(std::span<const uint8_t> data, bool wait) = 0;

  // The bytes that a write would accept now. Only writers take it away.
  virtual uint32_t tx_room() = 0;

  // Drops what the hardware has not yet taken for sending. Returns 1.
  virtual int flush_tx() = 0;

  // True while written bytes have yet to reach the transmitter's FIFO.
  virtual bool tx_busy() = 0;

  // Non-zero while received bytes are buffered.
  virtual int rx_level() = 0;

 protected:
  ~Uart() = default;
};

}  // namespace zor
