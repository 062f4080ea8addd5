#include "board/serial/fpga_uart.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "board/serial/buffered_uart.h"
#include "kernel/timer.h"

namespace zor {
namespace {

using enum FpgaUartWord;

constexpr uint32_t kControlEnable = 0x1;
constexpr uint32_t kControlTransmitGo = 0x2;
constexpr uint32_t kCountMask = 0xffff;
constexpr uint32_t kLargestBatch = 512;
constexpr std::chrono::seconds kDrainTimeout{2};

std::array<FpgaUart, kFpgaUartChannels> drivers;

}  // namespace

FpgaUart* fpgaUartByIndex(unsigned channel) {
  return channel < drivers.size() ? &drivers[channel] : nullptr;
}

void FpgaUart::BindChannel(unsigned channel) {
  channel_ = channel;
  if (channel >= kFpgaUartChannels) return;
  Write(kBind, 1);
  tx_capacity_ = Read(kTxCapacity) & kCountMask;
  Write(kMode, 0);
  if (channel == kFirstCardLinkChannel) {
    FpgaWrite(FPGA_LINK0_SETUP, 0);
    FpgaWrite(FPGA_LINK_SETUP, 0);
  } else if (channel == kFirstCardLinkChannel + 1) {
    FpgaWrite(FPGA_LINK1_SETUP, 0);
  }
}

void FpgaUart::ServiceRx() {
  if (owner_) uart_driver_event(this);
}

void FpgaUart::ServiceTx() {
  if (!owner_) return;
  if (owner_->write_complete()) sema_post(drained_);
  uart_driver_event(this);
}

void FpgaUart::Init() {
  ResetFifos();
  sema_init(drained_, 0);
}

void FpgaUart::Open(BufferedUart* owner, const LineSettings& settings) {
  owner_ = owner;
  Init();
  Setup(settings);
  TxService();
  RxService();
}

void FpgaUart::RxService() {
  const uint32_t count = std::min(Read(kRxCount) & kCountMask, kLargestBatch);
  const bool keep = owner_->rx_room(count);
  for (uint32_t i = 0; i < count; ++i) {
    const auto byte = static_cast<uint8_t>(Read(kRxData));
    if (keep) owner_->rx_put({&byte, 1});
  }
}

// The FIFO is refilled only once it has run empty, which is also when it raises its event.
void FpgaUart::TxService() {
  if (!owner_->tx_pending() || Read(kTxLevel) != 0) return;
  while (owner_->tx_pending()) {
    const uint32_t room = tx_capacity_ - std::min(Read(kTxLevel), tx_capacity_);
    const uint32_t count = std::min(owner_->tx_chunk_size(), room);
    if (count == 0) return;
    SetControlBit(kControlTransmitGo, false);
    for (const uint8_t byte : std::span(owner_->tx_chunk(), count)) Write(kTxData, byte);
    owner_->tx_take(count);
    owner_->tx_sent_all();
    SetControlBit(kControlTransmitGo, true);
  }
}

int FpgaUart::Drain() {
  if (sema_wait_for(drained_, kDrainTimeout, "procure_one")) return 0;
  ResetFifos();
  return 1;
}

void FpgaUart::Service() {
  RxService();
  TxService();
}

void FpgaUart::SetControlBit(uint32_t bit, bool on) const {
  const uint32_t control = Read(kControl);
  Write(kControl, on ? control | bit : control & ~bit);
}

void FpgaUart::ResetFifos() const {
  Write(kFifoReset, 1);
  SetControlBit(kControlEnable, true);
}

}  // namespace zor
