#include "board/serial/scc_uart.h"

#include "board/address_map.h"
#include "board/cpm/clocks.h"
#include "board/cpm/command.h"
#include "board/cpm/descriptor.h"
#include "board/pins.h"
#include "board/serial/buffered_uart.h"
#include "kernel/interrupt.h"

namespace zor {
namespace {

constexpr int kInterruptLevel = 12;

// An SCC's registers.
constexpr BusAddress kScc1Registers = kImmr + 0x11a00;
constexpr uint32_t kRegisterSpacing = 0x20;
constexpr uint32_t kGsmrLow = 0x00;
constexpr uint32_t kGsmrHigh = 0x04;
constexpr uint32_t kPsmr = 0x08;
constexpr uint32_t kScce = 0x10;
constexpr uint32_t kSccm = 0x14;

constexpr uint32_t kUartMode = 0x4;
constexpr uint32_t kEnableBothDirections = 0x30;
constexpr uint32_t kSmallFifos = 0x60;
constexpr uint16_t kAllEvents = 0xffff;
constexpr uint16_t kReceivedSentOrBusy = 0x7;

// A byte for each SCC, which selects the generators of its receive and transmit clocks.
constexpr BusAddress kClockRoutes = kImmr + 0x11b08;

// An SCC's parameter RAM.
constexpr BusAddress kScc1Parameters = kImmr + 0x8000;
constexpr uint32_t kParameterSpacing = 0x100;
constexpr uint32_t kRxBase = 0x00;
constexpr uint32_t kTxBase = 0x02;
constexpr uint32_t kFunctionCodes = 0x04;
constexpr uint32_t kMaxRxLength = 0x06;
constexpr uint32_t kRxPointer = 0x10;
constexpr uint32_t kTxPointer = 0x20;
constexpr uint32_t kMaxIdle = 0x38;
// The break count, four error counters, both addresses and the out-of-sequence character.
constexpr uint32_t kClearedParameters[] = {0x3c, 0x3e, 0x40, 0x42, 0x44, 0x48, 0x4a, 0x4e};
constexpr uint32_t kControlCharacters = 0x50;
constexpr uint32_t kControlCharacterMask = 0x60;

constexpr uint16_t kBigEndianBothWays = 0x1010;
constexpr uint16_t kEndOfTable = 0x8000;
constexpr uint16_t kCompareAllBits = 0xc0ff;

constexpr uint16_t kTxTablesOffset = 0x200;

struct SccPins {
  uint32_t receive;
  uint32_t transmit;
  uint32_t secondary_option;
};
constexpr SccPins kPins[] = {{0x1, 0x2, 0x2}, {0x8, 0x10, 0}, {0x40, 0x80, 0}, {0x200, 0x400, 0}};

constexpr uint32_t InitParametersCommand(uint32_t scc) {
  constexpr uint32_t kScc1SubBlock = 4;
  constexpr uint32_t kCommandFlag = 0x10000;
  return scc << 26 | (kScc1SubBlock + scc) << 21 | kCommandFlag;
}

uint16_t ProtocolMode(const LineSettings& settings) {
  constexpr int kDataBitsShift = 12;
  constexpr uint16_t kTwoStopBits = 0x4000;
  constexpr uint16_t kOddParity = 0x10;
  constexpr uint16_t kEvenParity = 0x1a;

  const int bits = settings.data_bits >= 5 && settings.data_bits <= 8 ? settings.data_bits : 8;
  auto mode = static_cast<uint16_t>((bits - 5) << kDataBitsShift);
  if (settings.stop_bits != 1) mode |= kTwoStopBits;
  if (settings.parity != Parity::kNone) {
    mode |= settings.parity == Parity::kOdd ? kOddParity : kEvenParity;
  }
  return mode;
}

BufferDescriptor Descriptor(uint16_t table, uint32_t index) { return {kImmr + table, index}; }

void HandOver(BufferDescriptor descriptor, BusAddress buffer, uint16_t length) {
  constexpr uint16_t kActive = BufferDescriptor::kOwnedByChannel | BufferDescriptor::kInterrupt;
  descriptor.Set((descriptor.status() & BufferDescriptor::kWrap) | kActive, length, buffer);
}

}  // namespace

void SccUart::Setup(const LineSettings& settings) {
  const BaudSetting baud = cpm_brg_divisor(settings.baud);
  SetUpPins();
  bus_write32(BrgRegister(static_cast<int>(scc_) + 1), baud.brg | kBrgEnable);
  bus_write8(kClockRoutes + scc_, static_cast<uint8_t>(scc_ << 3 | scc_));

  bus_write16(Register(kPsmr), ProtocolMode(settings));
  bus_write32(Register(kGsmrLow), baud.ratio | kUartMode);
  bus_write32(Register(kGsmrHigh), kSmallFifos);
  SetUpParameterRam();
  cpm_command(InitParametersCommand(scc_));
  bus_write32(Register(kGsmrLow), baud.ratio | kUartMode | kEnableBothDirections);
}

void SccUart::Close() {
  intr_disable(interrupt_);
  bus_write32(Register(kGsmrLow), bus_read32(Register(kGsmrLow)) & ~kEnableBothDirections);
}

void SccUart::Service() {
  bus_write16(Register(kScce), bus_read16(Register(kScce)));
  RxService();
  CompleteTransmission();
}

void SccUart::AttachInterrupt() {
  if (interrupt_ < 0) {
    interrupt_ = intr_attach(kSourceScc1 + static_cast<int>(scc_), kInterruptLevel,
                             uart_driver_interrupt, static_cast<UartDriver*>(this));
  }
  bus_write16(Register(kScce), kAllEvents);
  bus_write16(Register(kSccm), kReceivedSentOrBusy);
  intr_enable(interrupt_);
}

void SccUart::InitRxBds() {
  ClearDescriptors(rx_table());
  bus_write16(Parameter(kRxPointer), rx_table());
}

void SccUart::GiveRxBd(uint32_t index, BusAddress buffer, uint16_t length) {
  HandOver(Descriptor(rx_table(), index), buffer, length);
}

bool SccUart::RxBdFull(uint32_t index) { return !Descriptor(rx_table(), index).owned_by_channel(); }

uint16_t SccUart::RxBdLength(uint32_t index) { return Descriptor(rx_table(), index).length(); }

void SccUart::InitTxBds() {
  ClearDescriptors(tx_table());
  bus_write16(Parameter(kTxPointer), tx_table());
}

void SccUart::QueueTxBd(uint32_t index, BusAddress buffer, uint16_t length) {
  HandOver(Descriptor(tx_table(), index), buffer, length);
}

bool SccUart::TxBdDone(uint32_t index) { return !Descriptor(tx_table(), index).owned_by_channel(); }

void SccUart::SetUpPins() const {
  const SccPins& pins = kPins[scc_];
  const uint32_t both = pins.receive | pins.transmit;
  PinsModify(PinPort::kD, PinRegister::kOptions, both, pins.secondary_option);
  PinsModify(PinPort::kD, PinRegister::kDirection, both, pins.transmit);
  PinsModify(PinPort::kD, PinRegister::kAssignment, both, both);
}

void SccUart::SetUpParameterRam() const {
  bus_write16(Parameter(kRxBase), rx_table());
  bus_write16(Parameter(kTxBase), tx_table());
  bus_write16(Parameter(kFunctionCodes), kBigEndianBothWays);
  bus_write16(Parameter(kMaxRxLength), kRxBufferSize);
  bus_write16(Parameter(kMaxIdle), 1);  // the shortest pause hands a buffer over
  for (const uint32_t offset : kClearedParameters) bus_write16(Parameter(offset), 0);
  for (uint32_t offset = kControlCharacters; offset < kControlCharacterMask; offset += 2) {
    bus_write16(Parameter(offset), kEndOfTable);
  }
  bus_write16(Parameter(kControlCharacterMask), kCompareAllBits);
}

void SccUart::ClearDescriptors(uint16_t table) {
  for (uint32_t i = 0; i < kDescriptors; ++i) {
    Descriptor(table, i).Set(i + 1 == kDescriptors ? BufferDescriptor::kWrap : 0, 0, BusAddress());
  }
}

BusAddress SccUart::Register(uint32_t offset) const {
  return kScc1Registers + scc_ * kRegisterSpacing + offset;
}

BusAddress SccUart::Parameter(uint32_t offset) const {
  return kScc1Parameters + scc_ * kParameterSpacing + offset;
}

uint16_t SccUart::rx_table() const {
  return static_cast<uint16_t>(scc_ * kDescriptors * BufferDescriptor::kSize);
}

uint16_t SccUart::tx_table() const { return rx_table() + kTxTablesOffset; }

}  // namespace zor
