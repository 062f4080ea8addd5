/*
 * Accesses to the PCI windows go to the CompactFlash card or to a small model of bus-master DMA.
 * The card's change callback, register writes, DMA command writes and Reset all end in
 * CardChanged, which works out the interrupt line again and, while a transfer is active, moves the
 * sector that the card offers. DMA progress is kept in dma_ from one sector to the next, so a
 * transfer advances only when one of these events comes.
 */
#include "sim/board/ata_controller.h"

#include "base/byte_order.h"

namespace zor::sim {
namespace {

constexpr uint32_t kPciDevice = 11;
constexpr int kInterruptSource = InterruptController::kIrq0 + 3;

enum BarNumber { kEmptyCommand, kEmptyControl, kCardCommand, kCardControl, kDma, kRegisters };
constexpr uint32_t kDataRegister = 0;
constexpr uint32_t kControlRegister = 2;

constexpr uint32_t kSystemConfig = 0x48;
constexpr uint32_t kCardInterruptBlocked = 1 << 23;
constexpr uint32_t kCardTaskFileConfig = 0xe0;
constexpr uint32_t kInterruptPending = 0x800;

constexpr uint32_t kDmaCommand = 8;
constexpr uint32_t kDmaStatus = 10;
constexpr uint32_t kDmaTable = 12;
constexpr uint8_t kDmaStart = 0x1;
constexpr uint8_t kDmaToMemory = 0x8;
constexpr uint8_t kDmaActive = 0x1;
constexpr uint8_t kDmaError = 0x2;
constexpr uint8_t kDmaInterrupt = 0x4;
constexpr uint32_t kLastDescriptor = 0x80000000;
constexpr uint32_t kLargestRegion = 0x10000;

}  // namespace

AtaController::AtaController(Controller& controller)
    : PciFunction(0x06801095, 0x010185,
                  {{{8, true}, {4, true}, {8, true}, {4, true}, {16, true}, {256, false}}}),
      ram_(controller.ram()),
      interrupts_(controller.device<InterruptController>()),
      card_(controller.device<FlashCard>()) {
  controller.device<PciHost>().Plug(kPciDevice, *this);
  card_.on_change = [this] { CardChanged(); };
}

void AtaController::Reset() {
  registers_ = {};
  dma_ = {};
  // With the registers cleared the blocking bit is off, so the interrupt line has to be worked out
  // again.
  CardChanged();
}

uint32_t AtaController::Register(uint32_t offset) const {
  // The pending bit is taken live from the card and never stored; BarWrite strips it from written
  // values, so firmware cannot set it.
  const bool pending = offset == kCardTaskFileConfig && card_.interrupt();
  return registers_[offset / 4] | (pending ? kInterruptPending : 0);
}

uint32_t AtaController::BarRead(size_t bar, uint32_t offset, unsigned) {
  switch (bar) {
    case kCardCommand:
      return offset == kDataRegister ? card_.ReadData() : card_.ReadRegister(offset);
    case kCardControl:
      return card_.AlternateStatus();
    case kDma:
      if (offset == kDmaCommand) return dma_.command;
      if (offset == kDmaStatus) return dma_.status;
      return offset == kDmaTable ? dma_.table : 0;
    case kRegisters:
      // Narrow reads get their byte lane shifted down: offset 0xe2 reads the word at 0xe0 and
      // shifts it right by 16.
      return Register(offset & ~3u) >> offset % 4 * 8;
    default:
      return FlashCard::kFloatingBus;
  }
}

void AtaController::BarWrite(size_t bar, uint32_t offset, unsigned, uint32_t value) {
  if (bar == kCardCommand && offset == kDataRegister) {
    card_.WriteData(static_cast<uint16_t>(value));
  } else if (bar == kCardCommand) {
    card_.WriteRegister(offset, static_cast<uint8_t>(value));
  } else if (bar == kCardControl && offset == kControlRegister) {
    card_.WriteControl(static_cast<uint8_t>(value));
  } else if (bar == kDma) {
    WriteBusMaster(offset, value);
  } else if (bar == kRegisters) {
    registers_[offset / 4] = offset == kCardTaskFileConfig ? value & ~kInterruptPending : value;
    CardChanged();
  }
}

void AtaController::WriteBusMaster(uint32_t offset, uint32_t value) {
  if (offset == kDmaTable) dma_.table = value;
  // Writing a one clears the error or interrupt bit. The active bit is masked out, so only the
  // command register or the end of the table changes it.
  if (offset == kDmaStatus) dma_.status &= ~(value & (kDmaError | kDmaInterrupt));
  if (offset != kDmaCommand) return;
  dma_.command = static_cast<uint8_t>(value);
  dma_.status = (dma_.status & ~kDmaActive) | (value & kDmaStart ? kDmaActive : 0);
  // Each command write starts again at the head of the table. Zero bytes left makes MoveSector
  // load a descriptor before its first byte.
  dma_.next_descriptor = dma_.table;
  dma_.bytes_left = 0;
  CardChanged();
}

void AtaController::CardChanged() {
  const bool interrupt = card_.interrupt();
  // Only a rising edge sets the status bit; otherwise a bit that firmware has just cleared would
  // come back while the card still holds its interrupt.
  if (interrupt && !card_interrupt_) dma_.status |= kDmaInterrupt;
  card_interrupt_ = interrupt;
  interrupts_.SetLevel(kInterruptSource,
                       interrupt && !(Register(kSystemConfig) & kCardInterruptBlocked));
  if (!(dma_.status & kDmaActive) || !is_bus_master()) return;
  if (const std::span<uint8_t> sector = card_.DmaSector(); !sector.empty()) MoveSector(sector);
}

// A region may span several sectors and a sector several regions, so address and bytes_left carry
// over between calls.
void AtaController::MoveSector(std::span<uint8_t> sector) {
  for (uint8_t& byte : sector) {
    if (!(dma_.status & kDmaActive)) return;  // The table describes too little.
    if (dma_.bytes_left == 0) {
      dma_.address = ByteSwap32(ram_.Peek(dma_.next_descriptor, 4));
      const uint32_t count_and_flags = ByteSwap32(ram_.Peek(dma_.next_descriptor + 4, 4));
      // The low 16 bits are the count, with 0 standing for 0x10000: (0 - 1) % 0x10000 + 1. The
      // flag bit drops out, so 0x80000200 gives 0x200.
      dma_.bytes_left = (count_and_flags - 1) % kLargestRegion + 1;
      dma_.last_descriptor = (count_and_flags & kLastDescriptor) != 0;
      dma_.next_descriptor += 8;
      // A region must not cross a 64 KiB boundary: address 0x1ff00 with 0x200 bytes sets the error
      // bit, though the copy goes on.
      if (dma_.address % kLargestRegion + dma_.bytes_left > kLargestRegion)
        dma_.status |= kDmaError;
    }
    if (dma_.command & kDmaToMemory) {
      ram_.Poke(dma_.address++, 1, byte);
    } else {
      byte = static_cast<uint8_t>(ram_.Peek(dma_.address++, 1));
    }
    if (--dma_.bytes_left == 0 && dma_.last_descriptor) dma_.status &= ~kDmaActive;
  }
  // Reached only when the whole sector was copied, including when the last region ends exactly
  // with it.
  card_.SectorMoved();
}

}  // namespace zor::sim
