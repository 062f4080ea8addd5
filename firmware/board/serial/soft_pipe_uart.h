// One end of a serial line without hardware: what it writes lands in its peer's ring. It joins
// the system controller to the frame controller's own router.
#pragma once

#include "board/serial/byte_ring.h"
#include "board/serial/uart.h"
#include "kernel/mutex.h"

namespace zor {

class SoftPipeUart final : public Uart {
 public:
  void set_peer(SoftPipeUart* peer) { peer_ = peer; }

  int init() override;
  void configure(const LineSettings&) override {}
  bool is_configured_as(const LineSettings&) override { return true; }
  // Must not be called again until its semaphore has been taken or the read cancelled.
  semaphore* read_begin(int level) override;
  int read(std::span<uint8_t> buffer, bool wait) override;
  // Takes the semaphore if it has been posted meanwhile, so call it only if you have not.
  void read_cancel() override;
  int write(std::span<const uint8_t> data, bool wait) override;
  // The room in the peer's ring.
  uint32_t tx_room() override;
  int flush_tx() override { return 1; }
  bool tx_busy() override { return false; }
  // The number of bytes buffered.
  int rx_level() override;

 private:
  int put_rx(std::span<const uint8_t> data, bool wait);

  SoftPipeUart* peer_ = nullptr;
  kthread_mutex_t reader_lock_;
  kthread_mutex_t writer_lock_;
  kthread_mutex_t ring_lock_;  // guards the ring and both levels
  ByteRing ring_;
  uint32_t buf_data_level = 0;  // the bytes that the reader waits for; 0 if it does not
  semaphore data_;
  uint32_t space_level_ = 0;  // the room that the peer's writer waits for; 0 if it does not
  semaphore space_;
};

}  // namespace zor
