// The SiI0680 ATA controller, PCI device 11. Its first channel is empty; the second leads to the
// CompactFlash socket.
#pragma once

#include <array>
#include <cstdint>

#include "sim/board/controller.h"
#include "sim/board/flash_card.h"
#include "sim/board/interrupt_controller.h"
#include "sim/board/pci_host.h"

namespace zor::sim {

class AtaController : public Device, public PciFunction {
 public:
  // The controller must have its PciHost and FlashCard.
  explicit AtaController(Controller& controller);

  // A word of the space behind BAR 5.
  uint32_t Register(uint32_t offset) const;

  void Reset() override;
  uint32_t BarRead(size_t bar, uint32_t offset, unsigned size) override;
  void BarWrite(size_t bar, uint32_t offset, unsigned size, uint32_t value) override;

 private:
  struct BusMaster {
    uint8_t command = 0;
    uint8_t status = 0;
    uint32_t table = 0;
    uint32_t next_descriptor = 0;
    uint32_t address = 0;
    uint32_t bytes_left = 0;
    bool last_descriptor = false;
  };

  void WriteBusMaster(uint32_t offset, uint32_t value);
  void CardChanged();
  void MoveSector(std::span<uint8_t> sector);

  MemoryBlock& ram_;
  InterruptController& interrupts_;
  FlashCard& card_;
  std::array<uint32_t, 64> registers_{};
  BusMaster dma_;  // The card's channel.
  bool card_interrupt_ = false;
};

}  // namespace zor::sim
