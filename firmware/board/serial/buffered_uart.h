// A serial channel with a 1024-byte ring in each direction between its callers and a UartDriver.
#pragma once

#include <cstdint>
#include <span>

#include "board/serial/byte_ring.h"
#include "board/serial/uart.h"
#include "board/serial/uart_driver.h"
#include "kernel/mutex.h"

namespace zor {

class BufferedUart final : public Uart {
 public:
  int init() override;
  // Restarts an attached driver, which drops the bytes that the hardware holds.
  void configure(const LineSettings& settings) override;
  bool is_configured_as(const LineSettings& settings) override;
  semaphore* read_begin(int level) override;
  int read(std::span<uint8_t> buffer, bool wait) override;
  // A post that has already been made stays: the next timed read may find nothing to read.
  void read_cancel() override;
  int write(std::span<const uint8_t> data, bool wait) override;
  uint32_t tx_room() override;
  int flush_tx() override;
  bool tx_busy() override;
  // 1 or 0, not a count.
  int rx_level() override;

  // Empties both rings and opens the driver. Reads and writes need a driver.
  void attach(UartDriver* driver);
  void detach();
  // Waits until the hardware has sent everything. Returns 0, or 1 if it gave up.
  int drain_tx() { return driver_->Drain(); }

  // For the driver, which runs under the channel lock. It takes bytes for sending in contiguous
  // chunks, and reports them sent once the hardware no longer needs the ring's copy.
  bool rx_room(uint32_t count) const { return count < rx_.room(); }
  uint32_t rx_free() const { return rx_.room(); }
  void rx_put(std::span<const uint8_t> data) { rx_.Put(data); }
  bool tx_pending() const { return tx_put_ != tx_taken_; }
  uint32_t tx_chunk_size() const;
  const uint8_t* tx_chunk() const { return tx_ring_ + tx_taken_ % kSerialRingSize; }
  // Returns the index of the first byte taken.
  uint32_t tx_take(uint32_t count);
  void tx_set_sent(uint32_t index) { tx_sent_ = index; }
  void tx_sent_all() { tx_sent_ = tx_taken_; }
  // Whether the last write has put all of its bytes into the ring.
  bool write_complete() const { return write_complete_; }

 private:
  friend void uart_driver_event(UartDriver* driver);

  uint32_t tx_used() const { return tx_put_ - tx_sent_; }
  std::span<const uint8_t> PutForSending(std::span<const uint8_t> data);
  void WakeWaiters();
  void WakeWriter();

  UartDriver* driver_ = nullptr;
  kthread_mutex_t channel_lock_;  // guards all below, and every call into the driver
  kthread_mutex_t reader_lock_;   // these two are taken first, and are held while waiting
  kthread_mutex_t writer_lock_;
  LineSettings settings_{};

  uint8_t* tx_ring_ = nullptr;  // in memory that a device can reach
  // Free-running: sent <= taken <= put <= sent + kSerialRingSize.
  uint32_t tx_sent_ = 0;
  uint32_t tx_taken_ = 0;
  uint32_t tx_put_ = 0;
  uint32_t tx_wake_level_ = 0;  // a writer waits until no more than this is used; 0 if none does
  semaphore tx_space_;
  bool write_complete_ = false;

  ByteRing rx_;
  uint32_t rx_wake_level_ = 0;  // a reader waits for this many bytes; 0 if none does
  semaphore rx_data_;
};

// Serves a driver's hardware and wakes its owner's reader and writer. Call from a thread.
void uart_driver_event(UartDriver* driver);
// The same as an interrupt handler, whose argument is the UartDriver.
void uart_driver_interrupt(void* driver);

}  // namespace zor
