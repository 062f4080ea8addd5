/*
 * Moves bytes between a channel's registers and its connector in timed bursts. Write() queues a
 * byte, StartTransmit() works out when the line will be done with it, and FinishTransmit() then
 * hands the burst to the port. Inbound, the port's callback starts a burst, which FinishReceive()
 * puts in the receive FIFO. Allows() gates both directions.
 */
#include "sim/board/fpga_uart_channel.h"

#include <algorithm>
#include <utility>

namespace zor::sim {
namespace {

// Word numbers in the register block, so the order is the layout: kTxData is word 0, kCapacity
// word 7.
enum Word { kTxData, kControl, kTxLevel, kRxData, kFifoReset, kRxCount, kBind, kCapacity };

constexpr uint32_t kEnable = 0x1;
constexpr uint32_t kGo = 0x2;

// With the start and stop bits: 5 us a byte on a card link, about 260 us on a serial port.
constexpr int kBitsPerByte = 10;
constexpr size_t kLongestSerialBurst = 8;
constexpr size_t kLongestCardLinkBurst = 160;

}  // namespace

FpgaUartChannel::FpgaUartChannel(Scheduler& scheduler, SerialPort& port, bool card_link,
                                 std::function<void(Event)> notify)
    : scheduler_(scheduler),
      port_(port),
      card_link_(card_link),
      byte_time_(LineTime(kBitsPerByte, card_link ? kCardLinkBitRate : kSerialBitRate)),
      notify_(std::move(notify)),
      tx_timer_(scheduler, [this] { FinishTransmit(); }),
      rx_timer_(scheduler, [this] { FinishReceive(); }) {
  port_.OnInput([this] { StartReceive(); });
}

void FpgaUartChannel::Reset(bool running) {
  running_ = running;
  control_ = 0;
  ClearFifos();
}

uint32_t FpgaUartChannel::Read(uint32_t word) {
  switch (word) {
    case kControl:
      return control_;
    case kTxLevel:
      return static_cast<uint32_t>(tx_.size());
    case kRxData: {
      if (rx_.empty()) return 0;
      const uint8_t byte = rx_.front();
      rx_.pop_front();
      return byte;
    }
    case kRxCount:
      return static_cast<uint32_t>(rx_.size());
    case kCapacity:
      return kTxCapacity;
    default:
      return 0;
  }
}

void FpgaUartChannel::Write(uint32_t word, uint32_t value) {
  if (word == kTxData && tx_.size() < kTxCapacity) tx_.push_back(static_cast<uint8_t>(value));
  if (word == kControl) control_ = value;
  if (word == kFifoReset) ClearFifos();
  StartTransmit();
}

bool FpgaUartChannel::Allows(uint32_t control_bits) const {
  return running_ && (card_link_ || (control_ & control_bits) == control_bits);
}

// The receive timer keeps running: a burst on its way in still ends in FinishReceive().
void FpgaUartChannel::ClearFifos() {
  tx_timer_.Cancel();
  tx_.clear();
  tx_started_ = 0;
  tx_end_ = {};
  rx_.clear();
}

void FpgaUartChannel::StartTransmit() {
  if (tx_started_ == tx_.size() || !Allows(kEnable | kGo)) return;
  const auto added = static_cast<int64_t>(tx_.size() - tx_started_);
  // Follows the bytes still on the line, or starts now if it is idle. On a card link, 3 bytes at 0
  // us end at 15 us; 2 more at 5 us move the end to 25 us, and the timer stays set for 15 us.
  tx_end_ = std::max(tx_end_, scheduler_.now()) + byte_time_ * added;
  tx_started_ = tx_.size();
  if (!tx_timer_.running()) tx_timer_.StartAt(tx_end_);
}

void FpgaUartChannel::FinishTransmit() {
  if (scheduler_.now() < tx_end_) return tx_timer_.StartAt(tx_end_);  // the burst has grown

  const auto end = tx_.begin() + static_cast<ptrdiff_t>(std::exchange(tx_started_, 0));
  const std::vector<uint8_t> sent(tx_.begin(), end);
  tx_.erase(tx_.begin(), end);
  if (tx_.empty()) notify_(Event::kTransmitterEmpty);
  port_.Transmit(sent);
}

void FpgaUartChannel::StartReceive() {
  if (rx_timer_.running() || !port_.has_input()) return;
  rx_burst_ = std::min(port_.backlog(), card_link_ ? kLongestCardLinkBurst : kLongestSerialBurst);
  rx_timer_.StartAfter(byte_time_ * static_cast<int64_t>(rx_burst_));
}

// Takes the bytes from the port even when the channel is not listening or its FIFO is full; they
// are then lost.
void FpgaUartChannel::FinishReceive() {
  const bool listening = Allows(kEnable);
  for (; rx_burst_ > 0 && port_.has_input(); --rx_burst_) {
    const uint8_t byte = port_.TakeInput();
    if (listening && rx_.size() < kRxCapacity) rx_.push_back(byte);
  }
  if (listening) notify_(Event::kReceived);
  StartReceive();
}

}  // namespace zor::sim
