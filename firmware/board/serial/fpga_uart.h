// The driver of one of the FPGA's nine UART channels: a pair of FIFOs at a fixed line rate, served
// from the FPGA's interrupt.
#pragma once

#include <cstdint>

#include "board/fpga/registers.h"
#include "board/serial/uart_driver.h"

namespace zor {

class FpgaUart final : public UartDriver {
 public:
  // Ties the driver to channel 0 to 8. Call before the owner attaches it.
  void BindChannel(unsigned channel);

  // The interrupt's entries for the channel's receive and transmit events.
  void ServiceRx();
  void ServiceTx();

  void Init() override;
  void Setup(const LineSettings&) override {}
  void Open(BufferedUart* owner, const LineSettings& settings) override;
  void Close() override {}
  // Discards a batch that the owner's ring has no room for.
  void RxService() override;
  void TxService() override;
  int Drain() override;
  void Service() override;

 private:
  uint32_t Read(FpgaUartWord word) const { return FpgaRead(FpgaUartRegister(channel_, word)); }
  void Write(FpgaUartWord word, uint32_t value) const {
    FpgaWrite(FpgaUartRegister(channel_, word), value);
  }
  void SetControlBit(uint32_t bit, bool on) const;
  void ResetFifos() const;

  unsigned channel_ = 0;
  uint32_t tx_capacity_ = 0;
  semaphore drained_;
};

// The driver of channel 0 to 8; null for any other.
FpgaUart* fpgaUartByIndex(unsigned channel);

}  // namespace zor
