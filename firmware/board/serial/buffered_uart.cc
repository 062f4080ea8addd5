#include "board/serial/buffered_uart.h"

#include <algorithm>

#include "kernel/memory.h"
#include "kernel/priority_floor.h"

namespace zor {
namespace {

constexpr uint32_t kLargestChunk = 128;
// A waiter is woken once per this many bytes, not for each one.
constexpr uint32_t kLargestWakeStep = 768;

uint32_t WakeStep(size_t remaining) {
  return static_cast<uint32_t>(std::min<size_t>(remaining, kLargestWakeStep));
}

}  // namespace

int BufferedUart::init() {
  kthread_mutex_init(channel_lock_);
  kthread_mutex_init(reader_lock_);
  kthread_mutex_init(writer_lock_);
  sema_init(tx_space_, 0);
  sema_init(rx_data_, 0);
  write_complete_ = false;
  tx_ring_ = ram_pointer(pmem_alloc_any(kSerialRingSize, kPageSize));
  return 0;
}

void BufferedUart::configure(const LineSettings& settings) {
  UrgentMutexLock lock(channel_lock_);
  settings_ = settings;
  if (!driver_) return;
  driver_->Close();
  tx_sent_all();  // the reopened driver will never report what it had taken
  driver_->Open(this, settings_);
  WakeWaiters();
}

bool BufferedUart::is_configured_as(const LineSettings& settings) {
  MutexLock lock(channel_lock_);
  return settings_ == settings;
}

void BufferedUart::attach(UartDriver* driver) {
  UrgentMutexLock lock(channel_lock_);
  driver_ = driver;
  rx_.Clear();
  tx_sent_ = tx_taken_ = tx_put_ = 0;
  rx_wake_level_ = tx_wake_level_ = 0;
  driver_->Open(this, settings_);
}

void BufferedUart::detach() {
  UrgentMutexLock lock(channel_lock_);
  driver_->Close();
}

semaphore* BufferedUart::read_begin(int level) {
  UrgentMutexLock lock(channel_lock_);
  driver_->RxService();
  const bool reached = static_cast<int>(rx_.used()) >= level;
  rx_wake_level_ = reached ? 0 : level;
  if (reached) sema_post(rx_data_);
  return &rx_data_;
}

int BufferedUart::read(std::span<uint8_t> buffer, bool wait) {
  if (buffer.empty()) return 0;
  MutexLock reader(reader_lock_);
  std::span<uint8_t> rest = buffer;
  for (;;) {
    {
      UrgentMutexLock lock(channel_lock_);
      driver_->RxService();
      const bool had_data = rx_.used() > 0;
      rest = rx_.Get(rest);
      if (rest.empty() || !wait) return static_cast<int>(buffer.size() - rest.size());
      // The driver may have held bytes back for want of room, and no interrupt would bring them.
      if (had_data) continue;
      rx_wake_level_ = WakeStep(rest.size());
    }
    sema_wait(rx_data_, "procure");
  }
}

void BufferedUart::read_cancel() {
  UrgentMutexLock lock(channel_lock_);
  rx_wake_level_ = 0;
}

int BufferedUart::write(std::span<const uint8_t> data, bool wait) {
  MutexLock writer(writer_lock_);
  write_complete_ = false;
  if (data.empty()) return 0;
  std::span<const uint8_t> rest = data;
  for (;;) {
    {
      UrgentMutexLock lock(channel_lock_);
      if (!wait || kSerialRingSize - tx_used() >= WakeStep(rest.size())) {
        rest = PutForSending(rest);
        write_complete_ = rest.empty();
        driver_->TxService();
        if (rest.empty() || !wait) return static_cast<int>(data.size() - rest.size());
      }
      tx_wake_level_ = kSerialRingSize - WakeStep(rest.size());
    }
    sema_wait(tx_space_, "procure");
  }
}

uint32_t BufferedUart::tx_room() {
  UrgentMutexLock lock(channel_lock_);
  return kSerialRingSize - tx_used();
}

int BufferedUart::flush_tx() {
  UrgentMutexLock lock(channel_lock_);
  tx_put_ = tx_taken_;  // the hardware still reads what it has taken
  if (tx_wake_level_ != 0) WakeWriter();
  return 1;
}

bool BufferedUart::tx_busy() {
  MutexLock lock(channel_lock_);
  return tx_used() != 0;
}

int BufferedUart::rx_level() {
  UrgentMutexLock lock(channel_lock_);
  return rx_.used() > 0;
}

uint32_t BufferedUart::tx_chunk_size() const {
  return std::min(
      {tx_put_ - tx_taken_, kSerialRingSize - tx_taken_ % kSerialRingSize, kLargestChunk});
}

uint32_t BufferedUart::tx_take(uint32_t count) {
  const uint32_t first = tx_taken_;
  tx_taken_ += count;
  return first;
}

std::span<const uint8_t> BufferedUart::PutForSending(std::span<const uint8_t> data) {
  const size_t count = std::min<size_t>(data.size(), kSerialRingSize - tx_used());
  for (const uint8_t byte : data.first(count)) tx_ring_[tx_put_++ % kSerialRingSize] = byte;
  return data.subspan(count);
}

void BufferedUart::WakeWaiters() {
  if (rx_wake_level_ != 0 && rx_.used() >= rx_wake_level_) {
    rx_wake_level_ = 0;
    sema_post(rx_data_);
  }
  if (tx_wake_level_ != 0 && tx_used() <= tx_wake_level_) WakeWriter();
}

void BufferedUart::WakeWriter() {
  tx_wake_level_ = 0;
  sema_post(tx_space_);
}

void uart_driver_event(UartDriver* driver) {
  BufferedUart& owner = *driver->owner();
  MutexLock lock(owner.channel_lock_);
  driver->Service();
  owner.WakeWaiters();
}

void uart_driver_interrupt(void* driver) { uart_driver_event(static_cast<UartDriver*>(driver)); }

}  // namespace zor
