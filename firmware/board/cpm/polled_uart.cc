#include "board/cpm/polled_uart.h"

#include "board/board_info.h"
#include "board/cpm/clocks.h"
#include "board/cpm/command.h"
#include "board/cpm/descriptor.h"
#include "kernel/critical_section.h"
#include "kernel/time.h"

namespace zor {
namespace {

constexpr uint32_t kTransmitLimitMs = 5000;

// The buffers are in dual-port RAM as well, since there is no page allocator yet.
constexpr uint32_t kReceiveRingOffset = kSmc1DataOffset;
constexpr uint32_t kTransmitRingOffset = kSmc1DataOffset + 0x100;
constexpr BusAddress kReceiveBuffers = kImmr + kSmc1DataOffset + 0x200;
constexpr BusAddress kTransmitBuffer = kImmr + kSmc1DataOffset + 0x304;
constexpr uint32_t kReceiveBufferSize = 10;
constexpr uint32_t kSmcReceiveDescriptors = 4;
constexpr uint16_t kReceiveErrors = 0x3b;
constexpr BufferDescriptor kTransmitDescriptor(kImmr + kTransmitRingOffset, 0);

// Parameter RAM: offsets that both kinds of channel share, then each kind's own.
constexpr uint32_t kReceiveBase = 0x00;
constexpr uint32_t kTransmitBase = 0x02;
constexpr uint32_t kReceiveFunctionCode = 0x04;
constexpr uint32_t kTransmitFunctionCode = 0x05;
constexpr uint32_t kMaxReceiveLength = 0x06;
constexpr uint32_t kSmcMaxIdle = 0x28;
constexpr uint32_t kSmcBreakLength = 0x2c;
constexpr uint32_t kSmcBreakCount = 0x30;
constexpr uint8_t kBigEndianSnooped = 0x30;
constexpr uint16_t kIdleCharacters = 500;

constexpr BusAddress kSmc1Parameters = kImmr + kSmc1ParameterOffset;
constexpr BusAddress kSmc1ParameterPointer = kImmr + 0x87fc;
constexpr BusAddress kSmc1Mode = kImmr + 0x11a82;
constexpr BusAddress kSmc1Events = kImmr + 0x11a86;
constexpr BusAddress kSmcClockRoute = kImmr + 0x11b0c;
constexpr int kSmc1Generator = 7;
constexpr uint8_t kSmc1FromGenerator7 = 0x10;
constexpr uint16_t kSmcUart8N1 = 0x4820;
constexpr uint16_t kSmcEnable = 0x3;
constexpr uint32_t kInitSmc1 = 0x1d010000;

constexpr BusAddress kScc1Parameters = kImmr + 0x8000;
constexpr BusAddress kScc1ModeLow = kImmr + 0x11a00;
constexpr BusAddress kScc1ModeHigh = kImmr + 0x11a04;
constexpr BusAddress kScc1Protocol = kImmr + 0x11a08;
constexpr BusAddress kScc1ClockRoute = kImmr + 0x11b08;
constexpr uint32_t kSccUart = 0x4;
constexpr uint32_t kSccEnable = 0x30;
constexpr uint32_t kSccByteWideFifo = 0x20;
constexpr uint16_t kScc8N1 = 0x3000;
constexpr uint32_t kInitScc1 = 0x00810000;

uint32_t receive_index;

BufferDescriptor ReceiveDescriptor(uint32_t index) { return {kImmr + kReceiveRingOffset, index}; }

void SetUpRings(BusAddress parameters, uint32_t receive_descriptors) {
  for (uint32_t i = 0; i < receive_descriptors; ++i) {
    const uint16_t wrap = i + 1 == receive_descriptors ? BufferDescriptor::kWrap : 0;
    ReceiveDescriptor(i).Set(BufferDescriptor::kOwnedByChannel | wrap, 0,
                             kReceiveBuffers + i * kReceiveBufferSize);
  }
  receive_index = 0;
  kTransmitDescriptor.Set(BufferDescriptor::kWrap, 1, kTransmitBuffer);

  bus_write16(parameters + kReceiveBase, kReceiveRingOffset);
  bus_write16(parameters + kTransmitBase, kTransmitRingOffset);
  bus_write8(parameters + kReceiveFunctionCode, kBigEndianSnooped);
  bus_write8(parameters + kTransmitFunctionCode, kBigEndianSnooped);
  bus_write16(parameters + kMaxReceiveLength, 1);
}

// The clock register's fields depend on the processor's part number.
uint32_t SmcGeneratorSetting(uint32_t baud) {
  const uint32_t part = bus_read32(kImmr + kImmrRegisterOffset) >> 8 & 0xff;
  const uint32_t scmr = bus_read32(kScmr);
  const uint32_t multiplied = ((scmr & 0xfff) + 1) * busClockHz;
  const uint32_t clock = part == 0    ? multiplied * 2 / ((scmr >> 12 & 1) + 1)
                         : part == 10 ? multiplied
                                      : busClockHz;
  uint32_t divisor = (baud * 8 + clock / 16) / (baud * 16);
  const bool prescaled = divisor > 4096;
  if (prescaled) divisor = (divisor + 8) / 16;
  return kBrgEnable | ((divisor - 1) << 1 & 0x1ffe) | (prescaled ? 1 : 0);
}

bool WaitForTransmitter() {
  const uint32_t start = tb_msec();
  while (kTransmitDescriptor.owned_by_channel()) {
    if (tb_msec() - start > kTransmitLimitMs) return false;
    cpu_relax();
  }
  return true;
}

void Transmit(uint8_t byte) {
  CriticalSection critical;
  if (!WaitForTransmitter()) return;
  bus_write8(kTransmitBuffer, byte);
  kTransmitDescriptor.set_length(1);
  kTransmitDescriptor.set_status(BufferDescriptor::kOwnedByChannel | BufferDescriptor::kWrap);
  WaitForTransmitter();
}

}  // namespace

void smc_cons_init(uint32_t baud) {
  SetUpRings(kSmc1Parameters, kSmcReceiveDescriptors);
  bus_write32(BrgRegister(kSmc1Generator), SmcGeneratorSetting(baud));
  bus_write8(kSmcClockRoute, kSmc1FromGenerator7);

  bus_write16(kSmc1ParameterPointer, kSmc1ParameterOffset);
  bus_write16(kSmc1Parameters + kSmcMaxIdle, kIdleCharacters);
  bus_write16(kSmc1Parameters + kSmcBreakLength, 0);
  bus_write16(kSmc1Parameters + kSmcBreakCount, 0);
  bus_write8(kSmc1Events, 0xff);
  cpm_command_unlocked(kInitSmc1);

  bus_write16(kSmc1Mode, kSmcUart8N1);
  bus_write16(kSmc1Mode, kSmcUart8N1 | kSmcEnable);
}

void smc_cons_putc(uint8_t byte) { Transmit(byte); }

bool smc_cons_kbhit() {
  CriticalSection critical;
  return !ReceiveDescriptor(receive_index).owned_by_channel();
}

uint8_t smc_cons_getc() {
  CriticalSection critical;
  const BufferDescriptor descriptor = ReceiveDescriptor(receive_index);
  const uint16_t status = descriptor.status();
  if (status & BufferDescriptor::kOwnedByChannel) return 0;
  const uint8_t byte = status & kReceiveErrors ? 0xff : bus_read8(descriptor.buffer());
  descriptor.set_status((status & ~kReceiveErrors) | BufferDescriptor::kOwnedByChannel);
  receive_index = (receive_index + 1) % kSmcReceiveDescriptors;
  return byte;
}

void cn_uart_init(uint32_t baud) {
  const BaudSetting setting = cpm_brg_divisor(baud);
  SetUpRings(kScc1Parameters, 1);
  bus_write32(BrgRegister(1), kBrgEnable | setting.brg);
  bus_write8(kScc1ClockRoute, 0);  // Both directions from generator 1.
  cpm_command_unlocked(kInitScc1);

  bus_write32(kScc1ModeHigh, kSccByteWideFifo);
  bus_write32(kScc1ModeLow, setting.ratio | kSccUart);
  bus_write16(kScc1Protocol, kScc8N1);
  bus_write32(kScc1ModeLow, setting.ratio | kSccUart | kSccEnable);
}

void cn_uart_putc(uint8_t byte) { Transmit(byte); }

}  // namespace zor
