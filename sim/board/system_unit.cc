/*
 * Keeps the bus map in step with registers in internal memory. Watchers on the base register and
 * the bank registers call PlaceInternalBlock and Decode, which remove the old mapping and add the
 * new one; Reset runs both for the start-up state.
 */
#include "sim/board/system_unit.h"

namespace zor::sim {
namespace {

constexpr uint32_t kBankRegisters = 0x10100;
constexpr uint32_t kImmr = 0x101a8;
constexpr uint32_t kSccr = 0x10c80;
constexpr uint32_t kScmr = 0x10c88;

constexpr uint32_t kBankValid = 1;
constexpr uint32_t kBankAddressBits = 0xffff8000;
constexpr uint32_t kImmrBaseBits = 0xfffe0000;
constexpr uint32_t kPartNumber = 0x0a00;

// Bus 66.67 MHz, baud-rate clock 25 MHz.
constexpr uint32_t kScmrAtReset = 0x00500005;
constexpr uint32_t kSccrAtReset = 0x29;

}  // namespace

SystemUnit::SystemUnit(Controller& controller) : controller_(controller) {
  MemoryBlock& internal = controller_.internal();
  internal.Watch(kImmr, 4, [&](uint32_t) { PlaceInternalBlock(internal.Peek(kImmr, 4)); });
  // The watcher gets the offset within the whole block: a write at 0x1012c is 0x2c past the first
  // register, so bank 5.
  internal.Watch(kBankRegisters, 8 * banks_.size(), [this](uint32_t offset) {
    Decode(static_cast<int>(offset - kBankRegisters) / 8);
  });
}

// Nothing is mapped yet; the target appears at the bank's next Decode.
void SystemUnit::AttachChipSelect(int bank, BusTarget& target) { banks_.at(bank) = &target; }

bool SystemUnit::is_early_board() const {
  // Unlike the wiring, this goes by the whole name: "A1" is a later board wired like "A".
  const char revision = controller_.revision();
  return controller_.revision_name().size() == 1 &&
         (revision == '1' || (revision >= 'A' && revision <= 'D'));
}

void SystemUnit::Reset() {
  controller_.internal().Poke(kScmr, 4, kScmrAtReset);
  controller_.internal().Poke(kSccr, 4, kSccrAtReset);
  for (size_t bank = 0; bank < banks_.size(); ++bank) Decode(static_cast<int>(bank));
  PlaceInternalBlock(is_early_board() ? 0xf0000000 : 0xe8000000);
}

void SystemUnit::PlaceInternalBlock(uint32_t base) {
  MemoryBlock& internal = controller_.internal();
  base &= kImmrBaseBits;
  // The low bits always read as the part number: base 0xf0000000 is stored as 0xf0000a00.
  internal.Poke(kImmr, 4, base | kPartNumber);
  controller_.bus().Unmap(internal);
  controller_.bus().Map(base, internal.size(), internal);
}

void SystemUnit::Decode(int bank) {
  if (banks_[bank] == nullptr) return;
  const uint32_t base = controller_.internal().Peek(kBankRegisters + 8 * bank, 4);
  const uint32_t mask =
      controller_.internal().Peek(kBankRegisters + 8 * bank + 4, 4) & kBankAddressBits;
  controller_.bus().Unmap(*banks_[bank]);
  // The size is the two's complement of the mask: 0xffff8000 gives 0x8000 bytes. A bank without
  // its valid bit stays unmapped.
  if (base & kBankValid) controller_.bus().Map(base & mask, ~mask + 1, *banks_[bank]);
}

}  // namespace zor::sim
