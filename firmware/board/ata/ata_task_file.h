// The registers and commands of an ATA drive, and the steps that its protocols share.
#pragma once

#include <chrono>
#include <cstdint>

#include "base/function_ref.h"
#include "board/ata/ata_channel.h"

namespace zor::ata {

// The command block. Where there are two names, the first is read and the second written.
enum Register : uint32_t {
  kData = 0,
  kError = 1,
  kFeatures = 1,
  kCount = 2,
  kLbaLow = 3,
  kLbaMid = 4,
  kLbaHigh = 5,
  kDevice = 6,
  kStatus = 7,
  kCommand = 7,
};

inline constexpr uint8_t kStatusError = 0x01;
inline constexpr uint8_t kStatusDataRequest = 0x08;
inline constexpr uint8_t kStatusBusy = 0x80;

inline constexpr uint8_t kDeviceLba = 0x40;
inline constexpr uint8_t kDevice1 = 0x10;

enum class Command : uint8_t {
  kReadSectors = 0x20,
  kReadDmaExt = 0x25,
  kWriteSectors = 0x30,
  kIdle = 0x97,
  kReadDma = 0xc8,
  kWriteDma = 0xca,
  kIdentify = 0xec,
  kSetFeatures = 0xef,
};

inline constexpr std::chrono::milliseconds kCommandTimeout{10};
inline constexpr std::chrono::milliseconds kDataTimeout{500};

// A wait for status bits to clear, named after its state in the ATA standard's diagrams.
struct Wait {
  const char* state;
  uint8_t mask;
  std::chrono::milliseconds timeout;
};

inline constexpr Wait kBeforeCommand{"HI1", kStatusBusy | kStatusDataRequest, kCommandTimeout};
inline constexpr Wait kAfterNonData{"HND1", kStatusBusy, kCommandTimeout};
inline constexpr Wait kPioIn{"HPIOI1", kStatusBusy, kDataTimeout};
inline constexpr Wait kPioOut{"HPIOO0", kStatusBusy, kDataTimeout};
inline constexpr Wait kAfterDma{"HDMA0", kStatusBusy | kStatusDataRequest, kDataTimeout};
inline constexpr Wait kAfterReset{"HSR2", kStatusBusy, std::chrono::seconds{32}};

inline uint8_t Read(const ata_softc& channel, Register reg) {
  return bus_read8(channel.command_block + reg);
}
// Takes the low byte of `value`.
inline void Write(const ata_softc& channel, Register reg, uint32_t value) {
  bus_write8(channel.command_block + reg, static_cast<uint8_t>(value));
}

// Return kAtaOk or a failure. AwaitData also wants the data request.
AtaResult Await(ata_softc& channel, const Wait& wait);
AtaResult AwaitData(ata_softc& channel, const Wait& wait);
// The wait before a command, to which the error bit of the last command means nothing.
AtaResult AwaitIdle(ata_softc& channel);

// Polls `done` until the time-out; false when that came first.
bool Poll(FunctionRef<bool()> done, std::chrono::microseconds timeout);
void ReportTimeout(const ata_softc& channel, const char* state, std::chrono::microseconds timeout);

// Writes the count's low byte, a 28-bit address and the command.
void Issue(ata_softc& channel, Command command, uint32_t count, uint32_t lba, uint8_t device = 0);
// Waits for the next sector of a PIO read and takes it.
AtaResult ReceiveSector(ata_softc& channel, uint8_t* sector);

}  // namespace zor::ata
