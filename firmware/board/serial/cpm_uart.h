// The part of a CPM serial driver that is the same for every kind of channel: a ring of 16 buffer
// descriptors in each direction. Transmit descriptors point straight into the owner's ring.
#pragma once

#include <array>
#include <cstdint>

#include "arch/cpu.h"
#include "board/serial/uart_driver.h"

namespace zor {

class CpmUart : public UartDriver {
 public:
  void Init() override;
  void Open(BufferedUart* owner, const LineSettings& settings) override;
  // Leaves data in its descriptors while the owner's ring has no room for it.
  void RxService() override;
  void TxService() override;
  int Drain() override { return 0; }

 protected:
  static constexpr uint32_t kDescriptors = 16;
  static constexpr uint16_t kRxBufferSize = 32;  // one cache line

  ~CpmUart() = default;

  // Frees the ring space of the descriptors that have been sent, and queues more.
  void CompleteTransmission();

  // For a kind of channel that has more to do in Init().
  virtual void ResetHook() {}
  virtual void InitHook() {}

  virtual void InitRxBds() = 0;
  virtual void GiveRxBd(uint32_t index, BusAddress buffer, uint16_t length) = 0;
  virtual bool RxBdFull(uint32_t index) = 0;
  virtual uint16_t RxBdLength(uint32_t index) = 0;
  virtual void InitTxBds() = 0;
  virtual void QueueTxBd(uint32_t index, BusAddress buffer, uint16_t length) = 0;
  virtual bool TxBdDone(uint32_t index) = 0;
  virtual void AttachInterrupt() = 0;

 private:
  BusAddress RxBuffer(uint32_t index) const { return rx_buffers_ + index * kRxBufferSize; }

  // The counts run free; a descriptor's index is its count modulo kDescriptors.
  uint32_t tx_done_ = 0;
  uint32_t tx_queued_ = 0;
  std::array<uint32_t, kDescriptors> tx_starts_{};  // where in the owner's ring each one begins
  uint32_t rx_consumed_ = 0;
  uint32_t rx_given_ = 0;
  BusAddress rx_buffers_;
};

}  // namespace zor
