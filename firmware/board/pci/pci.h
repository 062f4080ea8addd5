// The PCI bus as drivers see it, and the interface between the enumeration and a bus controller.
// Enumeration runs once at start-up; the tables never change afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "arch/cpu.h"
#include "base/byte_order.h"

namespace zor {

// controller << 24 | bus << 16 | device << 11 | function << 8
struct PciTag {
  static constexpr uint32_t kNotFound = 0xffffffff;

  static constexpr PciTag Make(uint32_t controller, uint32_t bus, uint32_t device,
                               uint32_t function) {
    return {controller << 24 | bus << 16 | device << 11 | function << 8};
  }
  bool found() const { return word != kNotFound; }
  uint32_t controller() const { return word >> 24; }
  uint32_t device() const { return word >> 11 & 0x1f; }
  bool operator==(const PciTag&) const = default;

  uint32_t word;
};

// Configuration registers.
inline constexpr uint32_t kPciId = 0x00;
inline constexpr uint32_t kPciCommand = 0x04;
inline constexpr uint32_t kPciHeader = 0x0c;
inline constexpr uint32_t kPciBarCount = 6;
constexpr uint32_t PciBarRegister(uint32_t number) { return 0x10 + 4 * number; }

// Bits of kPciCommand.
inline constexpr uint32_t kPciCommandIo = 0x1;
inline constexpr uint32_t kPciCommandMemory = 0x2;
inline constexpr uint32_t kPciCommandMaster = 0x4;

// Registers on the PCI side are little-endian.
inline uint32_t PciRead32(BusAddress address) { return ByteSwap32(bus_read32(address)); }
inline void PciWrite32(BusAddress address, uint32_t value) {
  bus_write32(address, ByteSwap32(value));
}

inline constexpr uint64_t kPciNoAddress = ~uint64_t{0};

// Bits of PciBar::kind.
inline constexpr uint32_t kBarIo16 = 0x01;
inline constexpr uint32_t kBarIo32 = 0x02;
inline constexpr uint32_t kBarMemory32 = 0x04;
inline constexpr uint32_t kBarMemory64 = 0x08;
inline constexpr uint32_t kBarPlain = 0x10;
inline constexpr uint32_t kBarPrefetchable = 0x20;
inline constexpr uint32_t kBarAnyIo = kBarIo16 | kBarIo32;
inline constexpr uint32_t kBarAnyMemory = kBarPlain | kBarPrefetchable;

struct PciBar {
  uint32_t reg;
  uint32_t kind;
  uint64_t size;
  uint64_t address;  // On the PCI side.

  bool is_io() const { return (kind & kBarAnyIo) != 0; }
};

// One function.
struct PciDevice {
  uint32_t id;  // device << 16 | vendor
  PciTag tag;
  std::array<PciBar, kPciBarCount> bar_table;
  uint32_t bar_count;

  std::span<PciBar> bars() { return std::span(bar_table).first(bar_count); }
};

// A host bridge or a PCI-to-PCI bridge.
class PciController {
 public:
  struct Position {
    uint32_t bus;
    uint32_t device;  // The controller's own, which gets no record.
  };

  virtual uint32_t ConfigRead(PciTag tag, uint32_t reg) = 0;
  virtual void ConfigWrite(PciTag tag, uint32_t reg, uint32_t value) = 0;
  virtual Position BusNumbers() const = 0;
  virtual void ClearMasterAbort() {}
  virtual bool MasterAbortSeen() { return false; }
  // Gives the BARs of `devices` their addresses.
  virtual void AssignWindows(std::span<PciDevice> devices) = 0;
  virtual uint64_t CpuAddress(const PciBar& bar, uint64_t offset) const = 0;
  virtual void Show() {}
  // The controller number in the tags of its devices.
  virtual uint32_t TagIndex() const { return index; }
  // -1 when there is none.
  virtual int InterruptSource(PciTag tag, uint32_t pin) const = 0;

  // Set when the controller is registered.
  uint32_t index = 0;
  PciController* parent = nullptr;
  uint32_t primary_bus = 0;
  uint32_t secondary_bus = 0;
  char name[16] = {};

 protected:
  ~PciController() = default;
};

// Registers a host bridge, finds the devices behind it and gives them addresses. Their decoding
// stays off until a driver enables it.
void pcix64_attach_hb(PciController& host);

// The n-th function (from 0) with these ids.
PciTag pcix64_find_device(uint16_t vendor, uint16_t device, int n);
// The physical address of a BAR's range, or kPciNoAddress.
uint64_t pcix64_bar_address(PciTag tag, uint32_t bar_register);
// Maps a BAR's range and returns the mapped address, if it can.
std::optional<BusAddress> pcix64_map(PciTag tag, uint32_t bar_register);

void pcix64_enable_memory(PciTag tag);
void pcix64_enable_io(PciTag tag);
void pcix64_enable_master(PciTag tag);
uint32_t pcix64_conf_read(PciTag tag, uint32_t reg);
void pcix64_conf_write(PciTag tag, uint32_t reg, uint32_t value);
// The interrupt source of a pin (0 is INTA).
int pcix64_intr_line(PciTag tag, uint32_t pin);
void pcix64_dump_config(PciTag tag, uint32_t bytes);

}  // namespace zor
