// The enumeration, on the simulated bus and on a bus with a bridge that exists only here.
#include "board/pci/pci.h"

#include <gtest/gtest.h>

#include <map>

#include "board/pci/host_bridge.h"
#include "board/pci/pci_enumeration.h"
#include "sim/board/pci_host.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

// A plug-in device with vendor 0x1234 in the low half of its ID and device 0x5678 in the high
// half. A read returns the BAR number above the offset, so the value alone shows which BAR was
// hit: offset 0x1234 of BAR 3 reads 0x31234.
class Memo : public sim::PciFunction {
 public:
  Memo() : PciFunction(0x56781234, 0, {{{16, true}, {}, {256, true}, {0x4000, false}}}) {}
  uint32_t BarRead(size_t bar, uint32_t offset, unsigned) override { return bar << 16 | offset; }
  void BarWrite(size_t, uint32_t, unsigned, uint32_t) override {}
};

TEST(Pci, PlacesTheLargestBarsFirstAndDecodesOnlyWhenAsked) {
  Memo memo;
  KernelRig rig;
  rig.top().device<sim::PciHost>().Plug(12, memo);
  rig.Run([&] {
    mpc8250_pci_init();
    const PciTag disk = pcix64_find_device(0x1095, 0x0680, 0);
    const PciTag tag = pcix64_find_device(0x1234, 0x5678, 0);
    ASSERT_EQ(tag, PciTag::Make(0, 0, 12, 0));
    EXPECT_FALSE(pcix64_find_device(0x1095, 0x0680, 1).found());
    EXPECT_EQ(pcix64_intr_line(disk, 0), 19);
    EXPECT_EQ(pcix64_intr_line(tag, 0), 20);

    const auto at = [](PciTag of, uint32_t bar) {
      return pcix64_bar_address(of, PciBarRegister(bar));
    };
    // Largest first keeps each power-of-two size aligned without gaps: 256 bytes at 0xe8108000,
    // then the disk's 16 at 0xe8108100 and the memo's 16 at 0xe8108110. BAR 3 and the disk's BAR 5
    // come from a range of their own.
    EXPECT_EQ(at(tag, 2), 0xe8108000u);
    EXPECT_EQ(at(disk, 4), 0xe8108100u) << "equal sizes go in the order of discovery";
    EXPECT_EQ(at(tag, 0), 0xe8108110u);
    EXPECT_EQ(at(tag, 1), kPciNoAddress);
    EXPECT_EQ(at(tag, 3), 0x2100000u);
    EXPECT_EQ(at(disk, 5), 0x2104000u);

    // BAR 3 has an address by now, but the device does not decode it until memory is enabled.
    EXPECT_FALSE(memo.BarBase(3));
    pcix64_enable_memory(tag);
    EXPECT_EQ(PciRead32(*pcix64_map(tag, PciBarRegister(3)) + 0x1234), 0x31234u);
  });
  EXPECT_TRUE(Contains(rig.console().text(), "added 2 devices")) << "empty slots are no devices";
}

// Device 3 is a bridge; behind it, device 1 has one 64-bit prefetchable BAR of 1 MB.
class BridgedBus final : public PciController {
 public:
  static constexpr PciTag kBridge = PciTag::Make(0, 0, 3, 0);
  static constexpr PciTag kBehind = PciTag::Make(0, 1, 1, 0);

  uint32_t ConfigRead(PciTag tag, uint32_t reg) override {
    // Bits 8 to 15 of register 0x18 are the bridge's secondary bus number. Until the enumeration
    // sets it to 1, the device behind reads as all ones, like an empty slot.
    const bool forwarded = (config[kBridge.word + 0x18] >> 8 & 0xff) == 1;
    return tag == kBridge || (tag == kBehind && forwarded) ? config[tag.word + reg] : 0xffffffff;
  }
  void ConfigWrite(PciTag tag, uint32_t reg, uint32_t value) override {
    // The low 20 bits are fixed, so all ones written read back as 0xfff0000c: a size of 1 MB, with
    // 0xc marking a 64-bit prefetchable BAR.
    if (tag == kBehind && reg == 0x10) config[tag.word + reg] = (value & 0xfff00000) | 0xc;
    if (reg == (tag == kBehind ? 0x14 : 0x18)) config[tag.word + reg] = value;
  }
  Position BusNumbers() const override { return {0, 0}; }
  void AssignWindows(std::span<PciDevice> devices) override {
    // The start lies above 4 GB and is not aligned, so the 1 MB BAR moves up to 0x500100000: the
    // low register gets 0x0010000c with its type bits, the high one 5.
    LayOutBars(devices, kBarAnyMemory, 0x500000001,
               [](PciBar& bar, uint64_t at) { bar.address = at; });
  }
  uint64_t CpuAddress(const PciBar& bar, uint64_t) const override { return bar.address; }
  int InterruptSource(PciTag, uint32_t) const override { return -1; }

  std::map<uint32_t, uint32_t> config = {{kBridge.word, 0x00011011},
                                         {kBridge.word + 0x0c, 0x00010000},
                                         {kBehind.word, 0x00021011},
                                         {kBehind.word + 0x10, 0xc}};
};

TEST(Pci, FindsDevicesBehindABridge) {
  KernelRig rig;
  BridgedBus bus;
  rig.Run([&] {
    pcix64_attach_hb(bus);
    EXPECT_EQ(pcix64_find_device(0x1011, 2, 0), BridgedBus::kBehind);
  });
  EXPECT_EQ(bus.config[BridgedBus::kBehind.word + 0x10], 0x0010000cu);
  EXPECT_EQ(bus.config[BridgedBus::kBehind.word + 0x14], 5u);
  for (const char* line : {"pci1: pci-pci bridge on pci0 attached",
                           "bar 0x10: size=0x100000 type=64-bit mem prefetchable",
                           "bridge: io: 0 bytes, non: 0 bytes, pre: 1048576 bytes"}) {
    EXPECT_TRUE(Contains(rig.console().text(), line)) << line;
  }
}

}  // namespace
}  // namespace zor::test
