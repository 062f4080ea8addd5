#include "board/serial/soft_pipe_uart.h"

#include "base/assert.h"

namespace zor {
namespace {

uint32_t WakeLevel(size_t remaining, bool wait) {
  return wait ? static_cast<uint32_t>(std::min<size_t>(remaining, kSerialRingSize)) : 0;
}

void WakeIfReached(uint32_t available, uint32_t& level, semaphore& waiter) {
  if (level == 0 || available < level) return;
  level = 0;
  sema_post(waiter);
}

}  // namespace

int SoftPipeUart::init() {
  kthread_mutex_init(reader_lock_);
  kthread_mutex_init(writer_lock_);
  kthread_mutex_init(ring_lock_);
  ring_.Clear();
  buf_data_level = space_level_ = 0;
  sema_init(data_, 0);
  sema_init(space_, 0);
  return 0;
}

semaphore* SoftPipeUart::read_begin(int level) {
  MutexLock guard(ring_lock_);
  ZOR_ASSERT(buf_data_level == 0);
  if (static_cast<int>(ring_.used()) >= level) {
    sema_post(data_);
  } else {
    buf_data_level = level;
  }
  return &data_;
}

int SoftPipeUart::read(std::span<uint8_t> buffer, bool wait) {
  MutexLock reader(reader_lock_);
  std::span<uint8_t> rest = buffer;
  for (;;) {
    {
      MutexLock guard(ring_lock_);
      rest = ring_.Get(rest);
      buf_data_level = WakeLevel(rest.size(), wait);
      WakeIfReached(ring_.room(), space_level_, space_);
    }
    if (rest.empty() || !wait) return static_cast<int>(buffer.size() - rest.size());
    sema_wait(data_, "procure");
  }
}

void SoftPipeUart::read_cancel() {
  MutexLock guard(ring_lock_);
  if (buf_data_level == 0) sema_wait(data_, "spu:readcan");
  buf_data_level = 0;
}

int SoftPipeUart::write(std::span<const uint8_t> data, bool wait) {
  MutexLock writer(writer_lock_);
  return peer_->put_rx(data, wait);
}

uint32_t SoftPipeUart::tx_room() {
  MutexLock guard(peer_->ring_lock_);
  return peer_->ring_.room();
}

int SoftPipeUart::rx_level() {
  MutexLock guard(ring_lock_);
  return static_cast<int>(ring_.used());
}

int SoftPipeUart::put_rx(std::span<const uint8_t> data, bool wait) {
  std::span<const uint8_t> rest = data;
  for (;;) {
    {
      MutexLock guard(ring_lock_);
      rest = ring_.Put(rest);
      space_level_ = WakeLevel(rest.size(), wait);
      WakeIfReached(ring_.used(), buf_data_level, data_);
    }
    if (rest.empty() || !wait) return static_cast<int>(data.size() - rest.size());
    sema_wait(space_, "procure");
  }
}

}  // namespace zor
