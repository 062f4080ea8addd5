// The battery-backed SRAM as 16-bit words, however the board revision wires it to the bus.
// There is no lock: whoever keeps a record of several words serialises access to it.
#pragma once

#include <cstdint>
#include <span>

namespace zor {

inline constexpr uint32_t kSramWords = 0x20000;
// The byte interface reaches only this many bytes.
inline constexpr int kSramByteLimit = 131071;

// Chooses the wiring by the board revision and programs the chip select.
void sramInit();

// An index beyond the end reads 0 and ignores writes.
uint16_t sramGetWord(uint32_t index);
void sramPutWord(uint32_t index, uint16_t value);

// Zeroes every word, sleeping now and then so that other threads run.
void sramClear();

// Byte 2k is the high byte of word k. The range must end at or before kSramByteLimit.
void sramRead(int sramOffset, std::span<uint8_t> buffer);
void sramWrite(int sramOffset, std::span<const uint8_t> data);

}  // namespace zor
