#include "board/ata/sii0680.h"

#include <optional>

#include "base/assert.h"
#include "board/ata/ata_channel.h"
#include "board/pci/pci.h"
#include "kernel/console.h"
#include "kernel/interrupt.h"
#include "kernel/mmu.h"
#include "kernel/timer.h"

namespace zor {
namespace {

constexpr uint16_t kVendor = 0x1095;
constexpr uint16_t kDevice = 0x0680;
constexpr int kInterruptLevel = 12;
constexpr auto kResetTime = 2ms;

constexpr uint32_t kBusMasterBar = 4;
constexpr uint32_t kBusMasterStride = 8;
constexpr uint32_t kRegisterBar = 5;
constexpr uint32_t kRegisterBytes = 256;

// A configuration register, with a two-bit clock selection.
constexpr uint32_t kClockConfig = 0x88;
constexpr uint32_t kClockShift = 20;
constexpr uint32_t kClockChoices = 4;
constexpr uint32_t kClockInUse = 1;

constexpr uint32_t kSystemConfig = 0x48;
constexpr uint32_t kResetBits = 0xf3;
constexpr uint32_t InterruptBlockBit(uint32_t channel) { return 1u << (22 + channel); }

// Channel 0's registers.
constexpr uint32_t kChannelStride = 0x40;
constexpr uint32_t kTaskFileConfig = 0xa0;  // Timing in the upper half.
constexpr uint32_t kInterruptPending = 0x800;
constexpr uint32_t kPioTiming = 0xa4;
constexpr uint32_t kDmaTiming = 0xa8;
constexpr uint32_t kUdmaTiming = 0xac;
constexpr uint32_t kTransferMode = 0xb4;

enum TransferMode : uint32_t { kPio, kPioWithIordy, kMultiwordDma, kUltraDma };
constexpr uint32_t kBothDrives = 0x11;  // Times a mode: that mode in both fields.
constexpr uint32_t kBothHalves = 0x10001;

// By mode.
constexpr uint16_t kTaskFileTimings[] = {0x328a, 0x2283, 0x1281, 0x10c3, 0x10c1};
constexpr uint16_t kPioTimings[] = {0x328a, 0x2283, 0x1104, 0x10c3, 0x10c1};
constexpr uint16_t kDmaTimings[] = {0x2208, 0x10c2, 0x10c1};
constexpr uint16_t kUdmaTimings[] = {0x400f, 0x400b, 0x4007, 0x4005, 0x4003, 0x4002, 0x4001};

constexpr AtaModes kModesWithDma{4, 2, 6};
constexpr AtaModes kModesWithoutDma{4, AtaModes::kNone, AtaModes::kNone};

BusAddress registers;
kthread_mutex_t system_config_mutex;

void Modify(BusAddress reg, uint32_t clear, uint32_t set) {
  PciWrite32(reg, (PciRead32(reg) & ~clear) | set);
}

void ModifySystemConfig(uint32_t clear, uint32_t set) {
  const MutexLock lock(system_config_mutex);
  Modify(registers + kSystemConfig, clear, set);
}

class Channel final : public AtaPort {
 public:
  explicit Channel(uint32_t number) : number_(number) {}

  ata_softc& ata() { return ata_; }
  bool InterruptPending() const {
    return (PciRead32(Register(kTaskFileConfig)) & kInterruptPending) != 0;
  }

  void Describe(PciTag tag, BusAddress bus_master, const AtaModes& modes);

  void BlockInterrupt() override { ModifySystemConfig(0, InterruptBlockBit(number_)); }
  void UnblockInterrupt() override { ModifySystemConfig(InterruptBlockBit(number_), 0); }

  void SetTiming(const AtaModes& modes) override {
    Modify(Register(kTaskFileConfig), 0xffff0000, uint32_t{kTaskFileTimings[modes.pio]} << 16);
    PciWrite32(Register(kPioTiming), kPioTimings[modes.pio] * kBothHalves);
    TransferMode mode = modes.pio > 1 ? kPioWithIordy : kPio;
    if (modes.dma != AtaModes::kNone) {
      PciWrite32(Register(kDmaTiming), kDmaTimings[modes.dma] * kBothHalves);
      mode = kMultiwordDma;
    }
    if (modes.udma != AtaModes::kNone) {
      PciWrite32(Register(kUdmaTiming), kUdmaTimings[modes.udma] * kBothHalves);
      mode = kUltraDma;
    }
    Modify(Register(kTransferMode), kUltraDma * kBothDrives, mode * kBothDrives);
  }

 private:
  BusAddress Register(uint32_t offset) const {
    return registers + offset + number_ * kChannelStride;
  }

  const uint32_t number_;
  ata_softc ata_;
};

Channel channels[] = {Channel(0), Channel(1)};

BusAddress BarAddress(PciTag tag, uint32_t number) {
  return BusAddress(static_cast<uint32_t>(pcix64_bar_address(tag, PciBarRegister(number))));
}

void Channel::Describe(PciTag tag, BusAddress bus_master, const AtaModes& modes) {
  ata_.port = this;
  ata_.command_block = BarAddress(tag, 2 * number_);
  ata_.control_block = BarAddress(tag, 2 * number_ + 1);
  ata_.bus_master = bus_master + number_ * kBusMasterStride;
  ata_.controller_modes = modes;
  printf("channel %u: %08x %08x %08x\n", number_, ata_.command_block.value(),
         ata_.control_block.value(), ata_.bus_master.value());
}

void sii0680_intr(void*) {
  for (Channel& channel : channels) {
    if (channel.InterruptPending()) ata_intr(channel.ata());
  }
}

void MapRegisters(PciTag tag) {
  const BusAddress physical = BarAddress(tag, kRegisterBar);
  const std::optional<BusAddress> mapped = mmu_set_uncached(physical, kRegisterBytes);
  ZOR_ASSERT(mapped);
  registers = *mapped;
  printf("memory map physical: %09llx\n", static_cast<unsigned long long>(physical.value()));
  printf("memory map virtual: %08x\n", registers.value());
}

void SelectClock(PciTag tag) {
  const auto select = [&](uint32_t choice) {
    const uint32_t others =
        pcix64_conf_read(tag, kClockConfig) & ~((kClockChoices - 1) << kClockShift);
    pcix64_conf_write(tag, kClockConfig, others | choice << kClockShift);
  };
  for (uint32_t choice = 0; choice < kClockChoices; ++choice) {
    select(choice);
    const uint32_t word = PciRead32(registers + kSystemConfig);
    printf("%u: %08x %08x (%02x %02x %02x %02x)\n", choice, pcix64_conf_read(tag, kClockConfig),
           word, word & 0xff, word >> 8 & 0xff, word >> 16 & 0xff, word >> 24);
  }
  select(kClockInUse);
}

void Reset() {
  ModifySystemConfig(0, InterruptBlockBit(0) | InterruptBlockBit(1));
  printf("resetting\n");
  ModifySystemConfig(0, kResetBits);
  kthread_sleep_for(kResetTime);
  ModifySystemConfig(kResetBits, 0);
  kthread_sleep_for(kResetTime);
  printf("reset complete\n");
}

}  // namespace

Hook<void()> sii0680_channels_attached;

void sii0680_attach(bool dma) {
  const PciTag tag = pcix64_find_device(kVendor, kDevice, 0);
  if (!tag.found()) return;
  printf("SiI0680 tag %08x\n", tag.word);
  pcix64_enable_memory(tag);
  pcix64_enable_io(tag);
  if (dma) pcix64_enable_master(tag);

  MapRegisters(tag);
  SelectClock(tag);
  Reset();

  const BusAddress bus_master = BarAddress(tag, kBusMasterBar);
  printf("bus master: %08x\n", bus_master.value());
  for (Channel& channel : channels) {
    channel.Describe(tag, bus_master, dma ? kModesWithDma : kModesWithoutDma);
  }
  intr_enable(intr_attach(pcix64_intr_line(tag, 0), kInterruptLevel, sii0680_intr, nullptr));
  for (Channel& channel : channels) ata_channel_attach(channel.ata());
  sii0680_channels_attached();
}

}  // namespace zor
