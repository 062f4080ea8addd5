// Reading and writing sectors, by PIO and by bus-master DMA.
#include <algorithm>

#include "base/assert.h"
#include "base/byte_order.h"
#include "board/ata/ata_task_file.h"
#include "board/pci/pci.h"
#include "kernel/console.h"

namespace zor {
namespace {

using namespace ata;

// What a command with a one-byte count can ask for.
constexpr uint32_t kMaxSectorsPerCommand = 256;
constexpr uint32_t kMaxShortLba = 0xffffff;
constexpr unsigned kDmaWriteAttempts = 5;

// The bus master's registers.
constexpr uint32_t BMIC = 0;
constexpr uint32_t BMIS = 2;
constexpr uint32_t BMIDTP = 4;
constexpr uint8_t kBmicStart = 0x1;
constexpr uint8_t kBmicToMemory = 0x8;
constexpr uint8_t kBmisActive = 0x1;
constexpr uint8_t kBmisError = 0x2;
constexpr uint8_t kBmisInterrupt = 0x4;

// A physical region descriptor, little-endian: address, byte count (0 for 64 KB), flags.
constexpr uint32_t kPrdSize = 8;
constexpr uint32_t kPrdCount = 4;
constexpr uint32_t kPrdFlags = 6;
constexpr uint16_t kPrdLast = 0x8000;
constexpr uint32_t kPrdBoundary = 0x10000;

AtaResult ReadPio(ata_softc& channel, uint8_t* buffer, uint32_t count, uint32_t lba) {
  Issue(channel, Command::kReadSectors, count, lba);
  AtaResult result = kAtaOk;
  for (uint32_t i = 0; i < count && result == kAtaOk; ++i) {
    result = ReceiveSector(channel, buffer + i * kAtaSectorSize);
  }
  return result;
}

AtaResult WritePio(ata_softc& channel, const uint8_t* buffer, uint32_t count, uint32_t lba) {
  Issue(channel, Command::kWriteSectors, count, lba);
  for (uint32_t i = 0; i < count; ++i, buffer += kAtaSectorSize) {
    if (const AtaResult result = AwaitData(channel, kPioOut); result != kAtaOk) return result;
    for (uint32_t at = 0; at < kAtaSectorSize; at += 2) {
      bus_write16(channel.command_block + kData, LoadBe16(buffer + at));
    }
    ata_wait_intr(channel, kDataTimeout);
  }
  return Await(channel, kPioOut);  // Only now is it known whether the last sector was stored.
}

AtaResult ReadDma(ata_softc& channel, uint8_t* buffer, uint32_t count, uint32_t lba) {
  dma_setup(channel, buffer, count);
  Command command = Command::kReadDma;
  if (lba > kMaxShortLba || count > kMaxSectorsPerCommand) {
    if (const AtaResult result = AwaitIdle(channel); result != kAtaOk) return result;
    // The registers are two deep: the high-order bytes go in first.
    Write(channel, kCount, count >> 8);
    Write(channel, kLbaLow, lba >> 24);
    Write(channel, kLbaMid, 0);
    Write(channel, kLbaHigh, 0);
    command = Command::kReadDmaExt;
  }
  Issue(channel, command, count, lba);
  return ata_dma_transfer(channel, buffer, count, true);
}

AtaResult WriteDmaOnce(ata_softc& channel, const uint8_t* buffer, uint32_t count, uint32_t lba) {
  dma_setup(channel, buffer, count);
  if (const AtaResult result = AwaitIdle(channel); result != kAtaOk) return result;
  Issue(channel, Command::kWriteDma, count, lba);
  return ata_dma_transfer(channel, buffer, count, false);
}

AtaResult WriteDma(ata_softc& channel, const uint8_t* buffer, uint32_t count, uint32_t lba) {
  for (unsigned retry = 0; retry < kDmaWriteAttempts; ++retry) {
    if (retry > 0) printf("retry %u of write sector %u count %u\n", retry, lba, count);
    const AtaResult result = WriteDmaOnce(channel, buffer, count, lba);
    if (result != kAtaDmaTimeout) {
      if (result != kAtaOk && retry > 0) printf("retry %u failed %04x\n", retry, result);
      return result;
    }
    if (const AtaResult reset = ata_select_mode(channel); reset != kAtaOk) {
      printf("dma write timeout, reset error %04x\n", reset);
      return reset;
    }
  }
  printf("try PIO write sector %u count %u\n", lba, count);
  return WritePio(channel, buffer, count, lba);
}

template <typename Byte>
AtaResult InCommands(AtaResult (*transfer)(ata_softc&, Byte*, uint32_t, uint32_t),
                     ata_softc& channel, Byte* buffer, uint32_t count, uint32_t lba) {
  AtaResult result = kAtaOk;
  for (uint32_t done = 0; done < count && result == kAtaOk; done += kMaxSectorsPerCommand) {
    result = transfer(channel, buffer + done * kAtaSectorSize,
                      std::min(count - done, kMaxSectorsPerCommand), lba + done);
  }
  return result;
}

}  // namespace

AtaResult ata_read_sectors(ata_softc& channel, uint8_t* buffer, uint32_t count, uint32_t lba) {
  if (channel.dma_in_use && count != 0) return ReadDma(channel, buffer, count, lba);
  return InCommands(ReadPio, channel, buffer, count, lba);
}

AtaResult ata_write_sectors(ata_softc& channel, const uint8_t* buffer, uint32_t count,
                            uint32_t lba) {
  return InCommands(channel.dma_in_use ? WriteDma : WritePio, channel, buffer, count, lba);
}

void dma_setup(ata_softc& channel, const uint8_t* buffer, uint32_t count) {
  bus_write8(channel.bus_master + BMIS, bus_read8(channel.bus_master + BMIS));
  uint32_t address = ram_address(buffer).value();
  ZOR_ASSERT((address & 3) == 0);
  uint32_t left = count * kAtaSectorSize;
  cpu_flush_data_cache(BusAddress(address), left);

  for (BusAddress entry = channel.prd_table; left > 0; entry += kPrdSize) {
    const uint32_t length = std::min(left, kPrdBoundary - address % kPrdBoundary);
    left -= length;
    uint8_t* const fields = ram_pointer(entry);
    StoreLe32(fields, address);
    StoreLe16(fields + kPrdCount, static_cast<uint16_t>(length));
    StoreLe16(fields + kPrdFlags, left == 0 ? kPrdLast : 0);
    cpu_flush_data_cache(entry, kPrdSize);
    address += length;
  }
  cpu_memory_barrier();
  PciWrite32(channel.bus_master + BMIDTP, channel.prd_table.value());
}

AtaResult ata_dma_transfer(ata_softc& channel, const uint8_t* buffer, uint32_t count, bool read) {
  const BusAddress registers = channel.bus_master;
  const char* const state = kAfterDma.state;
  bus_write8(registers + BMIC, read ? kBmicStart | kBmicToMemory : kBmicStart);
  ata_wait_intr(channel, kDataTimeout);

  uint8_t status = 0;
  const auto progress = [&] { return status & (kBmisActive | kBmisInterrupt); };
  const bool ended = Poll(
      [&] {
        status = bus_read8(registers + BMIS);
        return progress() != kBmisActive;
      },
      kDataTimeout);
  bus_write8(registers + BMIC, 0);
  if (read) cpu_flush_data_cache(ram_address(buffer), count * kAtaSectorSize);

  if (!ended) {
    ReportTimeout(channel, state, kDataTimeout);
    printf("ata%u: %s: BMIC=%02x BMIS=%02x BMIDTP=%08x\n", channel.unit, state,
           bus_read8(registers + BMIC), status, PciRead32(registers + BMIDTP));
    return kAtaDmaTimeout;
  }
  if (progress() != kBmisInterrupt) {
    printf("ata%u: %s: %s (%02x)\n", channel.unit, state,
           progress() == 0 ? "error condition" : "ide interrupt", status);
  }
  return Await(channel, kAfterDma) | ((status & kBmisError) != 0 ? kAtaDmaError : kAtaOk);
}

}  // namespace zor
