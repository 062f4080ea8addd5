/*
 * Finds the functions on the PCI buses, records them with their BARs, programs the addresses that
 * the host controller chooses, and then answers drivers from the records. pcix64_attach_hb() runs
 * the sequence: register, scan, assign, program. Slot does the work for one device position, and a
 * bridge it meets is attached in the middle of the scan, so the record table can grow while an
 * outer scan is still running. Configuration accesses by tag go through the controller that the
 * tag names, so a controller must be registered before its tags are used.
 */
#include "board/pci/pci.h"

#include <algorithm>
#include <optional>

#include "base/assert.h"
#include "base/format.h"
#include "board/pci/pci_enumeration.h"
#include "kernel/console.h"
#include "kernel/mmu.h"

namespace zor {
namespace {

using ull = unsigned long long;

constexpr size_t kMaxControllers = 4;
constexpr size_t kMaxRecords = 15;
constexpr uint32_t kDevicesPerBus = 32;
constexpr uint32_t kFunctionsPerDevice = 8;
constexpr uint32_t kHeaderBytes = 64;
constexpr uint32_t kAllOnes = 0xffffffff;

constexpr uint32_t kMultiFunction = 0x800000;
constexpr uint32_t kHeaderTypeDevice = 0;
constexpr uint32_t kHeaderTypeBridge = 1;
// Includes the I/O, memory and master enables, so a quieted function neither decodes addresses nor
// starts transfers.
constexpr uint32_t kCommandBitsToClear = 0x357;
constexpr uint32_t kStatusErrors = 0xf9000000;  // Cleared by writing ones.

// The low bits of a BAR.
constexpr uint32_t kBarIsIo = 0x1;
constexpr uint32_t kBarTypeMask = 0x6;
constexpr uint32_t kBarType32 = 0x0;
constexpr uint32_t kBarType64 = 0x4;
constexpr uint32_t kBarIsPrefetchable = 0x8;
constexpr uint32_t kIoFlags = 0x3;
constexpr uint32_t kMemoryFlags = 0xf;

// Indexed by controller number. The controllers are not owned and must outlive the table.
std::array<PciController*, kMaxControllers> controllers;
uint32_t controller_count;
std::array<PciDevice, kMaxRecords> records;
size_t record_count;

// The number is not checked, so the tag must come from a registered controller. PciTag::kNotFound
// would index entry 255; test found() first.
PciController& ControllerOf(PciTag tag) { return *controllers[tag.controller()]; }

const char* KindName(uint32_t kind) {
  switch (kind) {
    case kBarIo16:
      return "16-bit io";
    case kBarIo32:
      return "32-bit io";
    case kBarMemory32 | kBarPlain:
      return "32-bit mem";
    case kBarMemory64 | kBarPlain:
      return "64-bit mem";
    case kBarMemory32 | kBarPrefetchable:
      return "32-bit mem prefetchable";
    case kBarMemory64 | kBarPrefetchable:
      return "64-bit mem prefetchable";
    default:
      return "unknown";
  }
}

// Masks off the top bit of the header byte, which is the multi-function flag and not part of the
// type.
uint32_t HeaderType(PciTag tag) { return pcix64_conf_read(tag, kPciHeader) >> 16 & 0x7f; }

// The bits of a BAR that stay set after writing all ones.
uint32_t ProbeBar(PciTag tag, uint32_t reg) {
  const uint32_t value = pcix64_conf_read(tag, reg);
  pcix64_conf_write(tag, reg, kAllOnes);
  const uint32_t mask = pcix64_conf_read(tag, reg);
  // The old value goes back at once. In between, the BAR holds all ones, so the function's
  // decoding must be off, which QuietFunctions() sees to before the BARs are sized.
  pcix64_conf_write(tag, reg, value);
  return mask;
}

// A BAR's size is its lowest address bit; 0 means that it is not implemented.
uint64_t SizeOf(uint64_t address_bits) { return address_bits & (~address_bits + 1); }

PciBar SizeBar(PciTag tag, uint32_t reg) {
  PciBar bar{.reg = reg, .kind = 0, .size = 0, .address = kPciNoAddress};
  const uint32_t value = pcix64_conf_read(tag, reg);
  const uint32_t access = (value & kBarIsPrefetchable) != 0 ? kBarPrefetchable : kBarPlain;
  if ((value & kBarIsIo) != 0) {
    const uint32_t mask = ProbeBar(tag, reg);
    // A BAR that implements only the low 16 address bits reads back zeros above them. A mask of
    // 0xff01 means 16-bit I/O of 0x100 bytes.
    bar.kind = mask > UINT16_MAX ? kBarIo32 : kBarIo16;
    bar.size = SizeOf(mask & ~kIoFlags);
  } else if ((value & kBarTypeMask) == kBarType32) {
    bar.kind = kBarMemory32 | access;
    bar.size = SizeOf(ProbeBar(tag, reg) & ~kMemoryFlags);
  } else if ((value & kBarTypeMask) == kBarType64 && reg + 4 < PciBarRegister(kPciBarCount)) {
    // The next register holds the upper half, which is why the last BAR cannot be of this type.
    // The halves are joined before sizing, since a large BAR has no address bits in the low one:
    // 0xfffffffe above 0 gives 8 GB.
    const uint32_t low = ProbeBar(tag, reg) & ~kMemoryFlags;
    bar.kind = kBarMemory64 | access;
    bar.size = SizeOf(uint64_t{ProbeBar(tag, reg + 4)} << 32 | low);
  }
  return bar;
}

void SizeBars(PciDevice& device) {
  for (uint32_t number = 0; number < kPciBarCount; ++number) {
    const PciBar bar = SizeBar(device.tag, PciBarRegister(number));
    // The next register is the upper half of this BAR and must not be sized as one of its own,
    // even when this BAR turns out to be empty.
    if ((bar.kind & kBarMemory64) != 0) ++number;
    if (bar.size == 0) continue;
    device.bar_table[device.bar_count++] = bar;
    printf("    bar 0x%02x: size=0x%llx type=%s\n", bar.reg, ull{bar.size}, KindName(bar.kind));
  }
}

void ProgramBar(const PciDevice& device, const PciBar& bar) {
  // Memory BARs keep the type bits they report. A 64-bit prefetchable BAR at 0x80100000 is written
  // as 0x8010000c, followed by the upper half.
  const uint32_t flags =
      bar.is_io() ? kBarIsIo : pcix64_conf_read(device.tag, bar.reg) & kMemoryFlags;
  pcix64_conf_write(device.tag, bar.reg, static_cast<uint32_t>(bar.address) | flags);
  if ((bar.kind & kBarMemory64) != 0) {
    pcix64_conf_write(device.tag, bar.reg + 4, static_cast<uint32_t>(bar.address >> 32));
  }
  printf("tag %08x id %08x BAR %02x pci address %s%016llx\n", device.tag.word, device.id, bar.reg,
         bar.is_io() ? "i/o " : "mem ", ull{bar.address});
}

// Nothing when no function answers. The host bridge reports no master abort; it reads all ones.
std::optional<uint32_t> ReadId(PciController& controller, PciTag tag) {
  const uint32_t id = controller.ConfigRead(tag, kPciId);
  if (controller.MasterAbortSeen()) {
    // Cleared here, or the next probe would take this abort for its own and report an empty slot.
    controller.ClearMasterAbort();
    return std::nullopt;
  }
  return id == kAllOnes ? std::nullopt : std::optional(id);
}

// One position on a controller's bus.
class Slot {
 public:
  Slot(PciController& controller, uint32_t device) : controller_(controller), device_(device) {}

  void Scan() {
    const std::optional<uint32_t> id = ReadId(controller_, Tag(0));
    if (!id) return;
    printf("controller %u device %u id %08x\n", controller_.index, device_, *id);
    // Decoding goes off before anything is sized or described, and also for devices that get no
    // record below.
    const uint32_t functions = QuietFunctions();
    printf("  device has %u function%s\n", functions, functions == 1 ? "" : "s");
    // The controller itself is quieted but not recorded, so it never gets addresses as a device.
    if (IsController()) return;

    for (uint32_t function = 0; function < functions; ++function) {
      printf("c=%u d=%u f=%u:\n", controller_.index, device_, function);
      pcix64_dump_config(Tag(function), kHeaderBytes);
    }
    // A device is recorded whole or not at all. With 13 records taken, one with three functions is
    // left out and stays switched off.
    if (record_count + functions > kMaxRecords) return;
    // All records are taken first, for a bridge among the functions adds more.
    const std::span<PciDevice> added = std::span(records).subspan(record_count, functions);
    // Counted before Describe(), so that a nested scan appends behind these records and does not
    // overwrite them.
    record_count += functions;
    for (uint32_t function = 0; function < functions; ++function) {
      Describe(added[function], Tag(function));
    }
  }

 private:
  PciTag Tag(uint32_t function) const {
    return PciTag::Make(controller_.TagIndex(), controller_.BusNumbers().bus, device_, function);
  }
  bool IsController() const { return device_ == controller_.BusNumbers().device; }

  // Switches off every function's decoding, clears its errors, and returns how many there are.
  uint32_t QuietFunctions() {
    // Function 0 tells whether there are others. Without the flag only function 0 is probed, as
    // such a device may answer for any function number.
    const bool several = (controller_.ConfigRead(Tag(0), kPciHeader) & kMultiFunction) != 0;
    uint32_t function = 0;
    for (; function < (several ? kFunctionsPerDevice : 1); ++function) {
      const PciTag tag = Tag(function);
      const std::optional<uint32_t> id = ReadId(controller_, tag);
      // The result is the number of the first function that does not answer, so functions 0 to
      // result - 1 all exist.
      if (!id) break;
      // Other header types still count as functions, but their command register is left as it is.
      if (HeaderType(tag) > kHeaderTypeBridge) continue;
      printf("  function %u id %08x\n", function, *id);
      const uint32_t command = controller_.ConfigRead(tag, kPciCommand) & ~kCommandBitsToClear;
      // The status bits share this register with the command bits, so one write clears the errors
      // and switches decoding off. The controller keeps its master bit, which it needs to pass on
      // accesses to the devices still to be scanned.
      controller_.ConfigWrite(tag, kPciCommand,
                              command | kStatusErrors | (IsController() ? kPciCommandMaster : 0));
    }
    return function;
  }

  void Describe(PciDevice& record, PciTag tag) {
    // Set before the sizing, which reads the tag from the record. Bridges and unknown types keep
    // their record too, with no BARs, and can still be found by id.
    record.tag = tag;
    record.id = controller_.ConfigRead(tag, kPciId);
    const uint32_t type = HeaderType(tag);
    if (type == kHeaderTypeDevice) {
      SizeBars(record);
    } else if (type == kHeaderTypeBridge) {
      printf("function is a pci bridge\n");
      AttachPciBridge(controller_, tag);
    } else {
      printf("function has unknown header type 0x%02x\n", type);
    }
  }

  PciController& controller_;
  const uint32_t device_;
};

// Matches the register offset, such as 0x10 for the first BAR, not the BAR's number. A 64-bit BAR
// is found only by its lower register.
const PciBar* FindBar(PciTag tag, uint32_t reg) {
  for (PciDevice& device : pcix64_devices()) {
    for (const PciBar& bar : device.bars()) {
      if (device.tag == tag && bar.reg == reg) return &bar;
    }
  }
  return nullptr;
}

// Adds to the bits already set, so the three enable calls can come in any order.
void SetCommandBits(PciTag tag, uint32_t bits) {
  pcix64_conf_write(tag, kPciCommand, pcix64_conf_read(tag, kPciCommand) | bits);
}

}  // namespace

bool pcix64_register(PciController& controller, PciController* parent) {
  if (controller_count == kMaxControllers) return false;
  controller.index = controller_count;
  controller.parent = parent;
  controller.secondary_bus = controller_count;  // Each controller brings one bus.
  // A host bridge has the same bus number on both sides. A bridge registered second, below host 0,
  // gets secondary bus 1 and primary bus 0.
  controller.primary_bus = parent != nullptr ? parent->secondary_bus : controller.secondary_bus;
  snprintf(controller.name, sizeof controller.name, "pci%u", controller_count);
  controllers[controller_count++] = &controller;
  return true;
}

void pcix64_scan_bus(PciController& controller) {
  const PciController::Position own = controller.BusNumbers();
  printf("controller %u: bus %d device %d\n", controller.index, static_cast<int>(own.bus),
         static_cast<int>(own.device));
  for (uint32_t device = 0; device < kDevicesPerBus; ++device) Slot(controller, device).Scan();
}

std::span<PciDevice> pcix64_devices() { return std::span(records).first(record_count); }

void pcix64_attach_hb(PciController& host) {
  if (!pcix64_register(host, nullptr)) return;
  printf("%s: host bridge\n", host.name);
  host.Show();

  const PciTag self = PciTag::Make(host.index, host.BusNumbers().bus, host.BusNumbers().device, 0);
  const uint32_t command = host.ConfigRead(self, kPciCommand);
  // The host must be a bus master to start cycles for the processor. Its own decoding goes off for
  // the time being.
  host.ConfigWrite(self, kPciCommand,
                   (command & ~(kPciCommandIo | kPciCommandMemory)) | kPciCommandMaster);

  const size_t known = record_count;
  pcix64_scan_bus(host);
  // Takes what this scan has added, including functions found behind bridges, and leaves records
  // of earlier hosts alone.
  const std::span<PciDevice> added = pcix64_devices().subspan(known);
  printf("%s: host bridge attached\n", host.name);
  if (!added.empty()) printf("added %u devices\n", static_cast<unsigned>(added.size()));

  // Sees all devices at once, for the windows are sized from the sum of their BARs. The addresses
  // exist only in the records until ProgramBar() writes them.
  host.AssignWindows(added);
  for (PciDevice& device : added) {
    for (const PciBar& bar : device.bars()) ProgramBar(device, bar);
  }
  if (host.MasterAbortSeen()) {
    printf("master abort asserted at end of %s\n", __func__);
    host.ClearMasterAbort();
  }
  printf("%s: host bridge assigned addresses\n", host.name);
}

PciTag pcix64_find_device(uint16_t vendor, uint16_t device, int n) {
  for (const PciDevice& record : pcix64_devices()) {
    // Only a match counts `n` down, so n = 1 skips the first match and returns the second, in the
    // order of the scan. Vendor 0x1234 and device 0x5678 are compared as 0x56781234.
    if (record.id == (uint32_t{device} << 16 | vendor) && n-- == 0) return record.tag;
  }
  return {PciTag::kNotFound};
}

uint64_t pcix64_bar_address(PciTag tag, uint32_t bar_register) {
  const PciBar* bar = FindBar(tag, bar_register);
  if (bar != nullptr) return ControllerOf(tag).CpuAddress(*bar, 0);
  printf("device or BAR not found\n");
  return kPciNoAddress;
}

std::optional<BusAddress> pcix64_map(PciTag tag, uint32_t bar_register) {
  const PciBar* bar = FindBar(tag, bar_register);
  if (bar == nullptr) {
    printf("dewvice or BAR not found\n");
    return std::nullopt;
  }
  const uint64_t pa = ControllerOf(tag).CpuAddress(*bar, 0);
  // The processor's bus addresses have 32 bits, so a range that starts at 4 GB or above cannot be
  // mapped.
  ZOR_ASSERT(pa < 0x100000000ULL);
  // Prefetchable memory has no side effects on reads, so it may be cached; device registers must
  // be read afresh each time.
  const bool cached = (bar->kind & kBarPrefetchable) != 0;
  const std::optional<BusAddress> mapped = (cached ? mmu_set_cached : mmu_set_uncached)(
      BusAddress{static_cast<uint32_t>(pa)}, static_cast<uint32_t>(bar->size));
  // A failed mapping prints as 0xffffffff and returns nothing.
  printf("mapped %llu bytes at 0x%llx to 0x%x, %s\n", ull{bar->size}, ull{pa},
         mapped ? mapped->value() : kAllOnes, cached ? "cacheable" : "io");
  return mapped;
}

// The enumeration leaves decoding off, so a driver calls this before it touches the range it has
// mapped.
void pcix64_enable_memory(PciTag tag) { SetCommandBits(tag, kPciCommandMemory); }
void pcix64_enable_io(PciTag tag) { SetCommandBits(tag, kPciCommandIo); }
void pcix64_enable_master(PciTag tag) { SetCommandBits(tag, kPciCommandMaster); }

uint32_t pcix64_conf_read(PciTag tag, uint32_t reg) {
  return ControllerOf(tag).ConfigRead(tag, reg);
}

void pcix64_conf_write(PciTag tag, uint32_t reg, uint32_t value) {
  ControllerOf(tag).ConfigWrite(tag, reg, value);
}

int pcix64_intr_line(PciTag tag, uint32_t pin) {
  return ControllerOf(tag).InterruptSource(tag, pin);
}

void pcix64_dump_config(PciTag tag, uint32_t bytes) {
  // Prints whole rows of 16 bytes: 64 gives four rows, and 20 would give two.
  for (uint32_t reg = 0; reg < bytes; reg += 16) {
    std::array<uint32_t, 4> row;
    for (uint32_t i = 0; i < row.size(); ++i) row[i] = pcix64_conf_read(tag, reg + 4 * i);
    printf("%02x: %08x %08x %08x %08x\n", reg, row[0], row[1], row[2], row[3]);
  }
}

}  // namespace zor
