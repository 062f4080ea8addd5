// The FPGA's register map. Every register is a 32-bit word at a byte offset from fpgaBase.
#pragma once

#include <cstdint>

#include "arch/cpu.h"

namespace zor {

enum FpgaRegister : uint32_t {
  FPGA_READY = 0x000,     // kFpgaReadyWord once the design runs
  FPGA_POSITION = 0x004,  // 0 on the top card, 1 on the bottom card
  FPGA_VERSION = 0x044,   // low 10 bits: major * 100 + minor
  FPGA_SCRATCH = 0x058,   // 4 words
  FPGA_ALARM_OUT = 0x100,
  FPGA_ALARM_OUT1 = 0x108,
  FPGA_BUZZER = 0x10c,
  FPGA_UART_LOW = 0x140,  // channels 0 to 4
  FPGA_FAN_TACH = 0x4c0,  // 10 words, as are the other fan tables
  FPGA_FAN_TEMPERATURE = 0x500,
  FPGA_FAN_SPEED = 0x540,
  FPGA_FAN_CONTROL = 0x584,
  FPGA_FAN_MODE = 0x5c0,
  FPGA_FAN_AUX_TACH = 0x600,
  FPGA_UART_HIGH = 0x800,  // channels 5 to 8; 5 and 6 are the card links
  FPGA_LINK0_SETUP = 0x8ac,
  FPGA_LINK1_SETUP = 0x8ec,
  FPGA_CONTROL = 0xc00,
  FPGA_IN_CONTROL = 0xc24,  // line drivers: 63 in control, 20 in standby
  FPGA_CARD_STATUS = 0xc68,
  FPGA_CONTROL_OUT = 0xc70,
  FPGA_CONTROL_STATUS = 0xc74,
  FPGA_LEDS = 0x1c00,
  FPGA_SERIAL_STD = 0x1c04,  // bit p - 1: serial port p is RS-232
  FPGA_STRAPS = 0x1c08,
  FPGA_FRAME_ID = 0x1c0c,  // low byte: the controller address; its bits 1 to 7 are the frame
  FPGA_REF_STATUS = 0x1c40,
  FPGA_REF_STANDARD = 0x1c44,     // 2 words, one per reference input
  FPGA_REF_FRAME_INDEX = 0x1c4c,  // 2 words: REF50, REF60
  FPGA_REF_SOURCE = 0x1c54,       // 2 words: REF50, REF60
  FPGA_PLANE_REFERENCE = 0x1c80,  // 4 words, as are the other timing-plane tables
  FPGA_PLANE_SCAN = 0x1c90,
  FPGA_PLANE_FORMAT = 0x1ca0,
  FPGA_PLANE_SWITCH_POINT = 0x1cb0,
  FPGA_SWITCH_TEMPERATURE = 0x1cc0,  // 3 words
  FPGA_FRAME_SYNC_MASTER = 0x1d00,
  FPGA_INTERRUPT_TEST = 0x1f7c,
  FPGA_INTERRUPT_STATUS = 0x1f80,
  FPGA_INTERRUPT_ENABLE = 0x1f84,
  FPGA_INTERRUPT_TIMING = 0x1f88,  // 2 words
  FPGA_LINK_SETUP = 0x1ff4,
};

inline constexpr uint32_t kFpgaRegisterWords = 0x800;  // the map ends below this word
inline constexpr uint32_t kFpgaReadyWord = 0xeb90;

// FPGA_CONTROL_OUT
inline constexpr uint32_t kControlOutInControl = 0x1;
inline constexpr uint32_t kControlOutRequestRelease = 0x2;

// FPGA_STRAPS
inline constexpr uint32_t kStrapRouterEnabled = 0x1;  // DIP switch 1 is up
inline constexpr uint32_t kStrapSlaveMode = 0x4;

// The words of a UART channel's register block.
enum class FpgaUartWord : uint32_t {
  kTxData = 0,
  kControl = 1,
  kTxLevel = 2,  // bytes waiting to be sent
  kRxData = 3,
  kFifoReset = 4,
  kRxCount = 5,  // bytes waiting to be read
  kBind = 6,
  kTxCapacity = 7,
  kMode = 12,
};

inline constexpr unsigned kFpgaUartChannels = 9;
inline constexpr unsigned kFirstCardLinkChannel = 5;  // card link n is channel 5 + n

constexpr FpgaRegister FpgaUartRegister(unsigned channel, FpgaUartWord word) {
  constexpr uint32_t kBlockSize = 0x40;
  const uint32_t block = channel < kFirstCardLinkChannel
                             ? FPGA_UART_LOW + kBlockSize * channel
                             : FPGA_UART_HIGH + kBlockSize * (channel - kFirstCardLinkChannel);
  return static_cast<FpgaRegister>(block + 4 * static_cast<uint32_t>(word));
}

// Set by loadFpga(), also when the load fails.
extern BusAddress fpgaBase;

// Reads or writes a register, or word `index` of a table of registers.
inline uint32_t FpgaRead(FpgaRegister reg, uint32_t index = 0) {
  return bus_read32(fpgaBase + (reg + 4 * index));
}
inline void FpgaWrite(FpgaRegister reg, uint32_t index, uint32_t value) {
  bus_write32(fpgaBase + (reg + 4 * index), value);
}
inline void FpgaWrite(FpgaRegister reg, uint32_t value) { FpgaWrite(reg, 0, value); }

}  // namespace zor
