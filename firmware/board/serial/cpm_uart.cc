#include "board/serial/cpm_uart.h"

#include "board/serial/buffered_uart.h"
#include "kernel/memory.h"

namespace zor {

void CpmUart::Init() {
  if (rx_buffers_ == BusAddress()) {
    rx_buffers_ = pmem_alloc_any(kDescriptors * kRxBufferSize, kPageSize);
  }
  tx_done_ = tx_queued_ = rx_consumed_ = rx_given_ = 0;
  ResetHook();
  InitHook();
}

void CpmUart::Open(BufferedUart* owner, const LineSettings& settings) {
  owner_ = owner;
  Init();
  InitTxBds();
  InitRxBds();
  Setup(settings);
  TxService();
  RxService();
  AttachInterrupt();
}

void CpmUart::RxService() {
  for (; rx_consumed_ != rx_given_ && RxBdFull(rx_consumed_ % kDescriptors); ++rx_consumed_) {
    const uint32_t index = rx_consumed_ % kDescriptors;
    const uint16_t length = RxBdLength(index);
    if (!owner_->rx_room(length)) break;
    owner_->rx_put({ram_pointer(RxBuffer(index)), length});
  }
  for (; rx_given_ - rx_consumed_ < kDescriptors; ++rx_given_) {
    const uint32_t index = rx_given_ % kDescriptors;
    cpu_flush_data_cache(RxBuffer(index), kRxBufferSize);
    GiveRxBd(index, RxBuffer(index), kRxBufferSize);
  }
}

void CpmUart::TxService() {
  for (; tx_queued_ - tx_done_ < kDescriptors && owner_->tx_pending(); ++tx_queued_) {
    const uint32_t index = tx_queued_ % kDescriptors;
    const auto length = static_cast<uint16_t>(owner_->tx_chunk_size());
    const BusAddress chunk = ram_address(owner_->tx_chunk());
    cpu_flush_data_cache(chunk, length);
    tx_starts_[index] = owner_->tx_take(length);
    QueueTxBd(index, chunk, length);
  }
}

void CpmUart::CompleteTransmission() {
  while (tx_done_ != tx_queued_ && TxBdDone(tx_done_ % kDescriptors)) ++tx_done_;
  if (tx_done_ == tx_queued_) {
    owner_->tx_sent_all();
  } else {
    owner_->tx_set_sent(tx_starts_[tx_done_ % kDescriptors]);
  }
  TxService();
}

}  // namespace zor
