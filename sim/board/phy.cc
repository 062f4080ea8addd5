/*
 * Shifts the management data line into a 64-bit history, one bit per rising clock edge, until the
 * low 46 bits form a read of this PHY, then sends the register's value over the next 17 edges.
 */
#include "sim/board/phy.h"

namespace zor::sim {
namespace {

// 32 preamble bits, start, read and PHY address 16; the register number follows.
constexpr uint64_t kReadFrame = 0xffffffffULL << 9 | 0b01'10'10000;
constexpr int kReadFrameBits = 41;
constexpr int kRegisterBits = 5;
constexpr int kAnswerBits = 17;

constexpr unsigned kStatusRegister = 1;
constexpr uint16_t kAbilities = 0x7949;
constexpr uint16_t kLinkUp = 0x0024;
constexpr unsigned kResolvedModeRegister = 17;
constexpr uint16_t kResolvedFullDuplex = 0x2c00;

}  // namespace

bool Phy::ClockRises(bool data) {
  // The first of the 17 bits is bit 16 of a 16-bit value, so the turnaround bit is 0. Input is
  // ignored while an answer runs.
  if (answer_bits_ > 0) return (uint32_t{answer_} >> --answer_bits_ & 1) != 0;

  history_ = history_ << 1 | data;
  if (!silent_ && (history_ >> kRegisterBits & ((1ULL << kReadFrameBits) - 1)) == kReadFrame) {
    answer_ = Register(history_ & ((1u << kRegisterBits) - 1));
    answer_bits_ = kAnswerBits;
    history_ = 0;
  }
  return true;
}

uint16_t Phy::Register(unsigned number) const {
  const bool up = link_ != Link::kDown;
  if (number == kStatusRegister) return up ? kAbilities | kLinkUp : kAbilities;
  if (number == kResolvedModeRegister && up) {
    // k1000 gives code 2, so a gigabit link reads as 0xac00.
    const int speed_code = static_cast<int>(link_) - static_cast<int>(Link::k10);
    return static_cast<uint16_t>(speed_code << 14 | kResolvedFullDuplex);
  }
  return 0;
}

}  // namespace zor::sim
