#include "sim/board/battery_sram.h"

#include "sim/board/system_unit.h"

namespace zor::sim {
namespace {

constexpr int kChipSelect = 2;

// Up to revision B the chip is on a 32-bit port, with its high byte on the top data lines. This
// is the line of its low byte's lowest bit.
constexpr int LowByteLine(char revision) { return revision == 'B' ? 16 : 15; }

}  // namespace

BatterySram::BatterySram(Controller& controller)
    : controller_(controller), bytes_(controller.Image("sram.bin", 2 * kWords)) {
  controller.device<SystemUnit>().AttachChipSelect(kChipSelect, *this);
}

uint32_t BatterySram::Read(uint32_t offset, unsigned) {
  if (revision_ > 'B') return word(offset / 2);
  const uint32_t value = word(offset / 4);
  return value >> 8 << 24 | (value & 0xff) << LowByteLine(revision_);
}

void BatterySram::Write(uint32_t offset, unsigned, uint32_t value) {
  if (revision_ > 'B') return set_word(offset / 2, static_cast<uint16_t>(value));
  set_word(offset / 4,
           static_cast<uint16_t>(value >> 24 << 8 | (value >> LowByteLine(revision_) & 0xff)));
}

}  // namespace zor::sim
