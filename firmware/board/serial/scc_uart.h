// The driver of one of the processor's four SCCs in UART mode.
#pragma once

#include <cstdint>

#include "board/serial/cpm_uart.h"

namespace zor {

class SccUart final : public CpmUart {
 public:
  // 0 to 3 for SCC1 to SCC4. Call before the owner attaches the driver.
  void SetChannel(uint32_t scc) { scc_ = scc; }

  void Setup(const LineSettings& settings) override;
  void Close() override;
  void Service() override;

 private:
  void InitRxBds() override;
  void GiveRxBd(uint32_t index, BusAddress buffer, uint16_t length) override;
  bool RxBdFull(uint32_t index) override;
  uint16_t RxBdLength(uint32_t index) override;
  void InitTxBds() override;
  void QueueTxBd(uint32_t index, BusAddress buffer, uint16_t length) override;
  bool TxBdDone(uint32_t index) override;
  void AttachInterrupt() override;

  void SetUpPins() const;
  void SetUpParameterRam() const;
  static void ClearDescriptors(uint16_t table);
  BusAddress Register(uint32_t offset) const;
  BusAddress Parameter(uint32_t offset) const;
  // Where the descriptor tables are in the dual-port RAM.
  uint16_t rx_table() const;
  uint16_t tx_table() const;

  uint32_t scc_ = 0;
  int interrupt_ = -1;  // its handle, once attached
};

}  // namespace zor
