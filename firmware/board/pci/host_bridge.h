// The processor's own PCI host bridge.
#pragma once

namespace zor {

// Takes the PCI bus out of reset and enumerates it. The machine check must be disabled, for
// probing an empty slot is a bus error.
void mpc8250_pci_init();

// Prints the bridge's windows in one direction. The boot loader has set them.
enum class PciDirection { kInbound, kOutbound };
void mpc8250_show_windows(PciDirection direction);

}  // namespace zor
