// The steps of the enumeration that bus controllers take part in.
#pragma once

#include <cstdint>
#include <span>

#include "board/pci/pci.h"

namespace zor {

// Gives a controller its number, name and bus. False when the table is full.
bool pcix64_register(PciController& controller, PciController* parent);
// Makes a record of every function on the controller's bus and behind its bridges.
void pcix64_scan_bus(PciController& controller);
// All records so far, in the order of discovery.
std::span<PciDevice> pcix64_devices();

// Lays out the BARs that have a bit of `kinds`, from `address` upward: the largest first, each
// aligned to its size. Calls `place(bar, address)` for each and returns the end.
template <typename Place>
uint64_t LayOutBars(std::span<PciDevice> devices, uint32_t kinds, uint64_t address, Place place) {
  for (uint64_t size = uint64_t{1} << 63; size != 0; size >>= 1) {
    for (PciDevice& device : devices) {
      for (PciBar& bar : device.bars()) {
        if ((bar.kind & kinds) == 0 || bar.size != size) continue;
        address = (address + size - 1) & ~(size - 1);
        place(bar, address);
        address += size;
      }
    }
  }
  return address;
}

// Takes on the PCI-to-PCI bridge at `tag` and scans the bus behind it. Only the first bridge of
// the system is served.
void AttachPciBridge(PciController& parent, PciTag tag);

}  // namespace zor
