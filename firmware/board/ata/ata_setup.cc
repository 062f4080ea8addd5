// Resetting a drive, identifying it and agreeing on transfer modes.
#include <algorithm>
#include <array>
#include <utility>

#include "board/ata/ata_task_file.h"
#include "kernel/console.h"
#include "kernel/timer.h"

namespace zor {
namespace {

using namespace ata;

constexpr uint32_t kDeviceControl = 2;  // In the control block.
constexpr uint8_t kResetWithoutInterrupts = 0x06;
constexpr auto kResetPulse = 1ms;
constexpr auto kResetRecovery = 2ms;
constexpr uint8_t kStandbyTimer = 200;

constexpr uint8_t kSetTransferMode = 3;
constexpr int kFirstFlowControlMode = 3;
constexpr int kPioWithFlowControl = 0x08;
constexpr int kMultiwordDma = 0x20;
constexpr int kUltraDma = 0x40;

// What a drive leaves in its registers after a reset. Cards differ, so any one test will do.
constexpr struct {
  Register reg;
  uint8_t value;
} kSignatureTests[] = {{kCount, 1}, {kLbaLow, 1}, {kLbaMid, 0}, {kLbaHigh, 0}, {kDevice, 0},
                       {kCount, 1}, {kLbaLow, 1}, {kLbaMid, 0}, {kLbaHigh, 0}, {kDevice, 0xa0}};

void PrintModes(const ata_softc& channel, const char* what, const AtaModes& modes) {
  printf("ata%u: %s PIO mode %d", channel.unit, what, modes.pio);
  if (modes.dma != AtaModes::kNone) printf(", DMA mode %d", modes.dma);
  if (modes.udma != AtaModes::kNone) printf(", UltraDMA mode %d", modes.udma);
  printf("\n");
}

AtaResult RunNonData(ata_softc& channel, Command command, uint8_t features, uint8_t count,
                     uint32_t lba, uint8_t device) {
  if (const AtaResult result = AwaitIdle(channel); result != kAtaOk) return result;
  Write(channel, kFeatures, features);
  Issue(channel, command, count, lba, device);
  ata_wait_intr(channel, kCommandTimeout);
  return Await(channel, kAfterNonData);
}

bool DriveAccepts(ata_softc& channel, int mode) {
  return ata_set_features(channel, kSetTransferMode, false, 0, 0, 0, static_cast<uint8_t>(mode)) ==
         kAtaOk;
}

// Tells controller and drive the channel's modes. A drive that rejects one is asked no further.
void ApplyModes(ata_softc& channel) {
  const AtaModes& modes = channel.modes;
  channel.port->SetTiming(modes);
  const int pio = modes.pio >= kFirstFlowControlMode ? kPioWithFlowControl | modes.pio : modes.pio;
  if (pio != 0 && !DriveAccepts(channel, pio)) return;
  for (const auto& [kind, mode] : {std::pair(kMultiwordDma, modes.dma), {kUltraDma, modes.udma}}) {
    if (mode == AtaModes::kNone) continue;
    if (!DriveAccepts(channel, kind | mode)) return;
    channel.dma_in_use = true;
  }
}

AtaResult ResetToSlowestModes(ata_softc& channel) {
  channel.dma_in_use = false;
  channel.port->SetTiming(kAtaSlowestModes);
  return ata_soft_reset(channel);
}

AtaResult Negotiate(ata_softc& channel) {
  AtaIdentity identity;
  if (const AtaResult result = ata_identify(channel, identity); result != kAtaOk) return result;
  ata_print_identify(identity);

  const AtaModes& controller = channel.controller_modes;
  const AtaModes drive = identity.highest_modes();
  PrintModes(channel, "controller supports", controller);
  PrintModes(channel, "target supports", drive);
  channel.modes = {std::min(controller.pio, drive.pio), std::min(controller.dma, drive.dma),
                   std::min(controller.udma, drive.udma)};
  ApplyModes(channel);
  PrintModes(channel, "using", channel.modes);

  if (const AtaResult result = ata_identify(channel, identity); result != kAtaOk) return result;
  channel.geometry = identity.geometry();
  return RunNonData(channel, Command::kIdle, 0, kStandbyTimer, 0, 0);
}

}  // namespace

AtaResult ata_soft_reset(ata_softc& channel) {
  bus_write8(channel.control_block + kDeviceControl, kResetWithoutInterrupts);
  kthread_sleep_for(kResetPulse);
  bus_write8(channel.control_block + kDeviceControl, 0);
  kthread_sleep_for(kResetRecovery);
  if (const AtaResult result = Await(channel, kAfterReset); result != kAtaOk) return result;
  const bool present = std::ranges::any_of(
      kSignatureTests, [&](const auto& test) { return Read(channel, test.reg) == test.value; });
  return present ? kAtaOk : kAtaNoDevice;
}

AtaResult ata_identify(ata_softc& channel, AtaIdentity& identity) {
  if (const AtaResult result = AwaitIdle(channel); result != kAtaOk) return result;
  Issue(channel, Command::kIdentify, 0, 0);
  std::array<uint8_t, kAtaSectorSize> sector;
  const AtaResult result = ReceiveSector(channel, sector.data());
  if (result == kAtaOk) identity = AtaIdentity::Decode(sector);
  return result;
}

AtaResult ata_set_features(ata_softc& channel, uint8_t subcommand, bool device1, uint8_t lba_high,
                           uint8_t lba_mid, uint8_t lba_low, uint8_t count) {
  const uint32_t lba = uint32_t{lba_high} << 16 | uint32_t{lba_mid} << 8 | lba_low;
  return RunNonData(channel, Command::kSetFeatures, subcommand, count, lba, device1 ? kDevice1 : 0);
}

AtaResult ata_select_mode(ata_softc& channel) {
  if (const AtaResult result = ResetToSlowestModes(channel); result != kAtaOk) return result;
  const AtaResult result = Negotiate(channel);
  if (result != kAtaOk) ata_soft_reset(channel);
  return result;
}

AtaResult AtaMakeReady(ata_softc& channel) {
  if (AwaitIdle(channel) == kAtaOk) return kAtaOk;
  // Not ata_select_mode: its pages of console output would hold up the router.
  const AtaResult result = ResetToSlowestModes(channel);
  if (result == kAtaOk) ApplyModes(channel);
  return result;
}

}  // namespace zor
