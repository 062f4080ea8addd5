/*
 * Drives the processor's PCI host bridge and offers it to the enumeration as a PciController.
 * mpc8250_pci_init() sets the bus arbiter, releases the bus from reset and hands the single
 * HostBridge object to pcix64_attach_hb(). That calls back into it, first for configuration
 * accesses during the scan, then for AssignWindows() once the devices are known. CpuAddress()
 * relies on the I/O window reserved there, so it is valid only afterwards. The bridge's window
 * registers are printed here, not written.
 */
#include "board/pci/host_bridge.h"

#include <algorithm>
#include <bit>

#include "base/assert.h"
#include "board/address_map.h"
#include "board/pci/pci_enumeration.h"
#include "kernel/console.h"
#include "kernel/interrupt.h"

namespace zor {
namespace {

// The 60x bus arbiter.
constexpr BusAddress kArbiterControl = kImmr + 0x10028;
constexpr BusAddress kArbiterPrioritiesHigh = kImmr + 0x1002c;
constexpr BusAddress kArbiterPrioritiesLow = kImmr + 0x10030;
constexpr uint32_t kPrioritiesHigh = 0x30126457;
constexpr uint32_t kPrioritiesLow = 0x89abcdef;
constexpr uint8_t kParkingField = 0x0f;
constexpr uint8_t kParkOnPci = 3;

constexpr BusAddress kChipSelects = kImmr + 0x10100;
constexpr uint32_t kChipSelectCount = 12;
constexpr BusAddress kPciBase0 = kImmr + 0x101ac;
constexpr BusAddress kPciMask0 = kImmr + 0x101c4;

// The bridge's own registers, which are little-endian.
constexpr BusAddress kGeneralControl = kImmr + 0x10880;
constexpr uint32_t kBusOutOfReset = 0x1;
constexpr BusAddress kConfigAddress = kImmr + 0x10900;
constexpr BusAddress kConfigData = kImmr + 0x10904;
constexpr uint32_t kConfigEnable = 0x80000000;
constexpr uint32_t kTagAddressBits = 0x00ffff00;

// A window is three registers, 8 bytes apart: translation address, base address and mask.
constexpr BusAddress kOutboundWindows[] = {kImmr + 0x10800, kImmr + 0x10818, kImmr + 0x10830};
constexpr BusAddress kInboundWindows[] = {kImmr + 0x108e8, kImmr + 0x108d0};
constexpr uint32_t kWindowPageBits = 0xfffff;

constexpr uint64_t kFirstIoAddress = 0x8000;
constexpr uint64_t kFirstMemoryAddress = 0x100000;
constexpr uint64_t kMinWindowSize = 0x1000;

// Device number on the bus and pin (0 is INTA) to interrupt source. A device that uses interrupts
// needs a row here, or the lookup below asserts.
constexpr struct {
  uint32_t device;
  uint32_t pin;
  int source;
} kInterruptRoutes[] = {{11, 0, kSourceIrq0 + 3}, {12, 0, kSourceIrq0 + 4}};

int mpc8250_pci_interrupt(PciTag tag, uint32_t pin) {
  int irq = -1;
  for (const auto& route : kInterruptRoutes) {
    if (route.device == tag.device() && route.pin == pin) irq = route.source;
  }
  ZOR_ASSERT(irq != -1);
  return irq;
}

// Takes a power of two that covers addresses up to `end`: 0x123000 becomes 0x200000, and anything
// below 0x1000 becomes 0x1000. An `end` beyond what the space can hold ends in the panic, as does
// a failed allocation.
void ReserveWindow(space_t& window, const char* name, uint64_t end, space_t& space) {
  const uint64_t size = std::bit_ceil(std::clamp(end, kMinWindowSize, space_size(space)));
  if (end > size || space_alloc(window, name, size, size, space) != 0) {
    panic("unable to allocate space for pci devices");
  }
}

class HostBridge final : public PciController {
 public:
  uint32_t ConfigRead(PciTag tag, uint32_t reg) override {
    // The address register decides what the data register reaches, so the two accesses must stay
    // together and in this order.
    Select(tag, reg);
    return PciRead32(kConfigData);
  }

  void ConfigWrite(PciTag tag, uint32_t reg, uint32_t value) override {
    Select(tag, reg);
    PciWrite32(kConfigData, value);
  }

  Position BusNumbers() const override { return {0, 0}; }

  void AssignWindows(std::span<PciDevice> devices) override {
    const auto place = [](PciBar& bar, uint64_t address) { bar.address = address; };
    // 16-bit BARs are placed first, since they can only hold low addresses; the 32-bit ones go on
    // from where those end.
    const uint64_t io16_end = LayOutBars(devices, kBarIo16, kFirstIoAddress, place);
    ReserveWindow(io_window_, "pci_io", LayOutBars(devices, kBarIo32, io16_end, place), ioSpace);

    // Memory is mapped one to one, so its addresses count from where the window comes to lie.
    ReserveWindow(memory_window_, "pci_mem",
                  LayOutBars(devices, kBarAnyMemory, kFirstMemoryAddress, place), memSpace);
    // The first layout served to measure the window, and this one replaces its addresses. With a
    // window at 0x80000000, the BARs start from 0x80100000.
    LayOutBars(devices, kBarAnyMemory, space_base(memory_window_) + kFirstMemoryAddress, place);
  }

  uint64_t CpuAddress(const PciBar& bar, uint64_t offset) const override {
    // I/O BARs hold offsets into the I/O window, so its base is added; memory BARs already hold
    // the processor's address. With an I/O window at 0xf0000000, a BAR at 0x8000 is reached at
    // 0xf0008000.
    return (bar.is_io() ? space_base(io_window_) : 0) + bar.address + offset;
  }

  int InterruptSource(PciTag tag, uint32_t pin) const override {
    return mpc8250_pci_interrupt(tag, pin);
  }

 private:
  static void Select(PciTag tag, uint32_t reg) {
    // The mask drops the tag's controller number, leaving bus, device and function. Device 11,
    // function 0, register 0x10 on bus 0 gives 0x80005810.
    PciWrite32(kConfigAddress, kConfigEnable | (tag.word & kTagAddressBits) | reg);
  }

  space_t io_window_;
  space_t memory_window_;
};

// Must live as long as the program, for the enumeration keeps a pointer to it.
HostBridge host_bridge;

// `kind` is the letter in the registers' names; `flag` is what bit 30 of the mask register means.
void ShowWindows(std::span<const BusAddress> windows, char kind, const char* flag) {
  for (unsigned n = 0; n < windows.size(); ++n) {
    const uint32_t translation = PciRead32(windows[n]);
    const uint32_t base = PciRead32(windows[n] + 8);
    const uint32_t mask = PciRead32(windows[n] + 16);
    printf("P%cTAR%u = 0x%08x P%cBAR%u = 0x%08x P%cCMR%u = 0x%08x\n", kind, n, translation, kind, n,
           base, kind, n, mask);
    // The registers hold page numbers in their low 20 bits; in the mask register the top three
    // bits are switches, which this strips.
    const auto address = [](uint32_t pages) { return (pages & kWindowPageBits) * kPageSize; };
    printf("TA=0x%08x BA=0x%08x CM=0x%08x EN=%u %s=%u PRE=%u\n", address(translation),
           address(base), address(mask), mask >> 31, flag, mask >> 30 & 1, mask >> 29 & 1);
  }
}

}  // namespace

void mpc8250_show_windows(PciDirection direction) {
  if (direction == PciDirection::kInbound) return ShowWindows(kInboundWindows, 'I', "NO_SNOOP_EN");
  ShowWindows(kOutboundWindows, 'O', "I/O");
  for (const unsigned n : {0, 1}) {
    printf("PCIBR%u=0x%08x PCIMSK%u=0x%08x\n", n, bus_read32(kPciBase0 + 4 * n), n,
           bus_read32(kPciMask0 + 4 * n));
  }
  printf("host bridge command=0x%08x\n", host_bridge.ConfigRead({0}, kPciCommand));
}

void mpc8250_pci_init() {
  bus_write32(kArbiterPrioritiesHigh, kPrioritiesHigh);
  bus_write32(kArbiterPrioritiesLow, kPrioritiesLow);
  // Only the low four bits change; the rest of the register keeps its setting.
  bus_write8(kArbiterControl, (bus_read8(kArbiterControl) & ~kParkingField) | kParkOnPci);
  for (unsigned bank = 0; bank < kChipSelectCount; ++bank) {
    printf("BR%u=0x%08x OR%u=0x%08x\n", bank, bus_read32(kChipSelects + 8 * bank), bank,
           bus_read32(kChipSelects + 8 * bank + 4));
  }
  // Must come before the attach below, whose scan needs a running bus.
  PciWrite32(kGeneralControl, kBusOutOfReset);

  pcix64_attach_hb(host_bridge);
  mpc8250_show_windows(PciDirection::kOutbound);
  space_dump();
}

}  // namespace zor
