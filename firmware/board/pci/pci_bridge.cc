// A PCI-to-PCI bridge. The board has none; if one is fitted, the bus behind it is scanned and the
// windows that it would need are shown, but not opened.
#include "board/pci/pci_enumeration.h"
#include "kernel/console.h"

namespace zor {
namespace {

using ull = unsigned long long;

constexpr uint32_t kConfigBytes = 256;
constexpr uint32_t kBusNumbers = 0x18;
constexpr uint32_t kSecondaryStatus = 0x1c;
constexpr uint32_t kReceivedMasterAbort = 0x20000000;

constexpr struct {
  uint8_t reg;
  uint8_t high_bit;
  uint8_t low_bit;
  const char* name;
} kFields[] = {
    {0x00, 15, 0, "Vendor ID"},
    {0x00, 31, 16, "Device ID"},
    {0x04, 15, 0, "Primary Command"},
    {0x04, 31, 16, "Primary Status"},
    {0x08, 7, 0, "Revision ID"},
    {0x08, 31, 8, "Class Code"},
    {0x18, 7, 0, "Primary Bus Number"},
    {0x18, 15, 8, "Secondary Bus Number"},
    {0x18, 23, 16, "Subordinate Bus Number"},
    {0x1c, 15, 0, "I/O Base and Limit"},
    {0x1c, 31, 16, "Secondary Status"},
    {0x20, 31, 0, "Memory Base and Limit"},
    {0x24, 31, 0, "Prefetchable Memory Base and Limit"},
    {0x3c, 31, 16, "Bridge Control"},
};

// Shows where the BARs of one kind would lie from `start`, and returns their end.
uint64_t TraceLayout(std::span<PciDevice> devices, uint32_t kind, uint64_t start,
                     const char* format) {
  return LayOutBars(devices, kind, start, [&](const PciBar& bar, uint64_t address) {
    printf(format, ull{bar.size}, ull{address});
  });
}

class PciBridge final : public PciController {
 public:
  bool in_use() const { return parent != nullptr; }

  void Attach(PciController& upstream, PciTag tag) {
    constexpr unsigned kNumber = 0;
    tag_ = tag;
    printf("bridge%u: initialise\n", kNumber);
    pcix64_dump_config(tag, kConfigBytes);
    ShowFields();
    printf("bridge%u: attach\n", kNumber);
    if (pcix64_register(*this, &upstream)) ScanBehind();
    printf("bridge%u: done\n", kNumber);
  }

  uint32_t ConfigRead(PciTag tag, uint32_t reg) override {
    const uint32_t value = parent->ConfigRead(tag, reg);
    printf("bridge config read tag=%08x reg=%02x value=%08x\n", tag.word, reg, value);
    return value;
  }

  void ConfigWrite(PciTag tag, uint32_t reg, uint32_t value) override {
    printf("bridge config write tag=%08x reg=%02x value=%08x\n", tag.word, reg, value);
    parent->ConfigWrite(tag, reg, value);
  }

  Position BusNumbers() const override { return {secondary_bus, 0}; }

  void ClearMasterAbort() override {
    // The register's low half is the I/O window.
    const uint32_t window = parent->ConfigRead(tag_, kSecondaryStatus) & UINT16_MAX;
    parent->ConfigWrite(tag_, kSecondaryStatus, window | kReceivedMasterAbort);
    printf("clear MA: ");
    MasterAbortSeen();
  }

  bool MasterAbortSeen() override {
    const uint32_t status = parent->ConfigRead(tag_, kSecondaryStatus);
    const bool seen = (status & kReceivedMasterAbort) != 0;
    printf("bridge secondary status %08x%s\n", status, seen ? " (master abort)" : "");
    return seen;
  }

  void AssignWindows(std::span<PciDevice> devices) override {
    printf("assign addresses for bridge device\n");
    const uint64_t io16 = TraceLayout(devices, kBarIo16, 0, "io16 size %5llu @ %10llx\n");
    const uint64_t io = TraceLayout(devices, kBarIo32, io16, "io32 size %9llu @ %10llx\n");
    const uint64_t plain =
        TraceLayout(devices, kBarPlain, 0, "non-prefetchable memory size %9llu @ %10llx\n");
    const uint64_t prefetchable =
        TraceLayout(devices, kBarPrefetchable, 0, "prefetchable memory size %9llu @ %10llx\n");
    printf("bridge: io: %u bytes, non: %u bytes, pre: %u bytes\n", static_cast<unsigned>(io),
           static_cast<unsigned>(plain), static_cast<unsigned>(prefetchable));
    printf("done assigning addresses for bridge device\n");
  }

  uint64_t CpuAddress(const PciBar& bar, uint64_t offset) const override {
    return parent->CpuAddress(bar, offset);
  }

  void Show() override {
    printf("%s: primary %d, secondary %d, subordinate %d\n", name, static_cast<int>(primary_bus),
           static_cast<int>(secondary_bus), static_cast<int>(secondary_bus));
  }

  uint32_t TagIndex() const override { return parent->TagIndex(); }
  int InterruptSource(PciTag, uint32_t) const override { return -1; }

 private:
  void ShowFields() const {
    for (const auto& field : kFields) {
      const uint32_t value = pcix64_conf_read(tag_, field.reg);
      const uint32_t bits = (value & (UINT32_MAX >> (31 - field.high_bit))) >> field.low_bit;
      printf("%02xh (%08x) %u-%u: %s = 0x%x\n", field.reg, value, field.high_bit, field.low_bit,
             field.name, bits);
    }
  }

  void ScanBehind() {
    printf("%s: pci-pci bridge on %s\n", name, parent->name);
    const uint32_t latency_timer = parent->ConfigRead(tag_, kBusNumbers) & 0xff000000;
    parent->ConfigWrite(tag_, kBusNumbers,
                        latency_timer | secondary_bus << 16 | secondary_bus << 8 | primary_bus);
    Show();
    const size_t known = pcix64_devices().size();
    pcix64_scan_bus(*this);
    printf("%s: pci-pci bridge on %s attached\n", name, parent->name);
    AssignWindows(pcix64_devices().subspan(known));
  }

  PciTag tag_{};
};

PciBridge bridge;

}  // namespace

void AttachPciBridge(PciController& parent, PciTag tag) {
  if (!bridge.in_use()) bridge.Attach(parent, tag);
}

}  // namespace zor
