#include "board/address_map.h"

#include <array>
#include <cstddef>

#include "arch/cpu.h"
#include "base/assert.h"

namespace zor {

BusAddress flashWindowBase;
uint32_t flashWindowSize;
BusAddress fpgaWindow;
BusAddress sramWindow;
BusAddress rtcWindow;
space_t memSpace;
space_t ioSpace;
space_t dpramSpace;

namespace {

constexpr BusAddress kImmrAtReset{0xf0000000};
constexpr uint64_t kAddressLimit = uint64_t{1} << 32;
constexpr uint32_t kInternalSize = 0x100000;
constexpr uint32_t kDualPortRamSize = 0x10000;
constexpr uint32_t kDeviceWindowSize = 0x1000000;

struct Segment {
  const char* name;
  uint32_t offset;
  uint32_t size;
};

constexpr std::array<Segment, 5> kDualPortSegments = {{
    {"res1", 0x4000, 0x4000},
    {"res2", 0xc000, 0x4000},
    {"param", 0x8000, 0x1000},
    {"smc1:param", kSmc1ParameterOffset, 0x800},
    {"smc1:data", kSmc1DataOffset, 0x800},
}};

void ClaimSpace(space_t& space, const char* name, uint64_t base, uint64_t size, space_t& parent,
                const char* failure) {
  if (space_reserve(space, name, base, size, parent) != 0) panic("couldn't claim %s", failure);
  space_init(space);
}

BusAddress BaseOf(const space_t& segment) {
  return BusAddress(static_cast<uint32_t>(space_base(segment)));
}

BusAddress ClaimWindow(space_t& segment, const char* name) {
  space_alloc(segment, name, kDeviceWindowSize, kDeviceWindowSize, ioSpace);
  return BaseOf(segment);
}

}  // namespace

void MoveInternalRegisters() {
  mmu_map_register_block(kImmr);
  bus_read32(kImmrAtReset + kImmrRegisterOffset);
  bus_write32(kImmrAtReset + kImmrRegisterOffset, kImmr.value());
  cpu_memory_barrier();
}

void claimAddressSpaces(uint32_t memory_size, uint32_t flash_size) {
  static space_t root, main_memory, internal, flash, fpga, sram, rtc;
  static std::array<space_t, kDualPortSegments.size()> dual_port;

  space_set_root(root);
  ClaimSpace(memSpace, "mem", 0, kImmr.value(), root, "mem32");
  ClaimSpace(ioSpace, "io", kImmr.value(), kAddressLimit - kImmr.value(), root, "io");
  space_reserve(main_memory, "main", 0, memory_size, memSpace);
  ClaimSpace(internal, "internal", kImmr.value(), kInternalSize, ioSpace, "internal space");
  ClaimSpace(dpramSpace, "dpram", kImmr.value(), kDualPortRamSize, internal, "dpram space");
  for (size_t i = 0; i < dual_port.size(); ++i) {
    const Segment& segment = kDualPortSegments[i];
    space_reserve_offset(dual_port[i], segment.name, segment.offset, segment.size, dpramSpace);
  }

  space_reserve(flash, "flash", kAddressLimit - flash_size, flash_size, ioSpace);
  flashWindowBase = BaseOf(flash);
  flashWindowSize = flash_size;
  fpgaWindow = ClaimWindow(fpga, "fpga");
  sramWindow = ClaimWindow(sram, "sram");
  rtcWindow = ClaimWindow(rtc, "rtc");
  space_dump();
}

void SetChipSelect(int bank, BusAddress base, uint32_t options, uint32_t attributes) {
  constexpr BusAddress kBank0 = kImmr + 0x10100;
  constexpr uint32_t kBaseBits = 0xffff8000;
  const BusAddress base_register = kBank0 + 8 * bank;
  bus_write32(base_register + 4, options);
  bus_write32(base_register, (base.value() & kBaseBits) | attributes);
}

}  // namespace zor
