/*
 * Plays an ATA drive whose sectors live in an image file on the host. A command fixes the sector
 * address and count, marks the card busy and starts a timer; when that runs out, Proceed picks the
 * next step from the current phase. Sectors pass one at a time through a single buffer, as PIO
 * words or whole by DMA, and both ways end in SectorMoved, which makes the card busy again or ends
 * the command. Reset has to run before the card answers, since it opens the image.
 */
#include "sim/board/flash_card.h"

#include <fcntl.h>

#include <algorithm>
#include <string_view>

#include "base/byte_order.h"
#include "sim/host/card_files.h"
#include "sim/rack.h"

namespace zor::sim {
namespace {

enum Register { kData, kErrorOrFeatures, kCount, kLbaLow, kLbaMid, kLbaHigh, kDevice, kStatus };

constexpr uint8_t kError = 0x01;
constexpr uint8_t kDataRequest = 0x08;
constexpr uint8_t kReady = 0x50;
constexpr uint8_t kBusy = 0x80;

constexpr uint8_t kDiagnosticsPassed = 0x01;
constexpr uint8_t kAborted = 0x04;
constexpr uint8_t kNoSuchSector = 0x10;
constexpr uint8_t kUncorrectable = 0x40;

constexpr uint8_t kSoftReset = 0x04;

enum Command : uint8_t {
  kReadSectors = 0x20,
  kReadDmaExt = 0x25,
  kWriteSectors = 0x30,
  kIdle = 0x97,
  kReadDma = 0xc8,
  kWriteDma = 0xca,
  kIdentify = 0xec,
  kSetFeatures = 0xef,
};

// A 28-bit address reaches no further. The limit also lets a sector number that passed the range
// check fit the 32 bits the fault functions take.
constexpr uint32_t kMaxSectors = 0x0fffffff;
constexpr uint32_t kHeads = 16;
constexpr uint32_t kSectorsPerTrack = 63;
constexpr uint32_t kMaxCylinders = 16383;

constexpr Time kResetTime = 1ms;
constexpr Time kCommandTime = 20us;
constexpr Time kSectorReadTime = 30us;
constexpr Time kSectorWriteTime = 60us;

}  // namespace

FlashCard::FlashCard(Rack& rack, Controller& controller)
    : fitted_(rack.options().card != CardKind::kAbsent),
      busy_(controller.scheduler(), [this] { Proceed(); }) {
  image_ = controller.state().Ensure(CardImageName(controller.name()), [&](const auto& draft) {
    MakeNewCard(draft, rack.options());
  });
}

void FlashCard::AddCommands(Rack& rack) {
  rack.commands().Add(
      "cflash mend|unreadable|unwritable|hang|dead|pull|fit [top|bottom]",
      "works the CompactFlash card; the firmware looks for a card only when it starts",
      [&rack](Arguments& arguments) {
        enum { kMend, kUnreadable, kUnwritable, kHang, kDead, kPull, kFit };
        const size_t action =
            arguments.Choice({"mend", "unreadable", "unwritable", "hang", "dead", "pull", "fit"});
        FlashCard& card = rack.ChooseController(arguments).device<FlashCard>();
        const auto every_sector = [](uint32_t) { return true; };
        // This clears only the causes: a card that has already hung has no timer running and stays
        // busy until a reset.
        if (action == kMend) card.faults() = {};
        if (action == kUnreadable) card.faults().read_fails = every_sector;
        if (action == kUnwritable) card.faults().write_fails = every_sector;
        if (action == kHang) card.faults().hangs = 1;
        if (action == kDead) card.faults().dead = true;
        if (action == kPull || action == kFit) card.SetFitted(action == kFit);
        return std::string();
      });
}

// A change counts as a reset, which opens or closes the image; asking for the state the socket is
// already in leaves a running command alone.
void FlashCard::SetFitted(bool fitted) {
  if (std::exchange(fitted_, fitted) != fitted) Reset();
}

void FlashCard::Reset() {
  file_ = FileDescriptor(fitted_ ? open(image_.c_str(), O_RDWR | O_CLOEXEC) : -1);
  // An open that fails gives the same empty socket as a card taken out. A partial sector at the
  // end of the file is not counted: 1300 bytes make 2 sectors.
  const off_t size = present() ? lseek(file_.get(), 0, SEEK_END) : 0;
  sectors_ = static_cast<uint32_t>(std::min<off_t>(size / kSectorSize, kMaxSectors));
  // A timer left from before would otherwise run Proceed on the restarted card.
  busy_.Cancel();
  Restart();
}

void FlashCard::Restart() {
  registers_ = {0, 0, 1, 1, 0, 0, 0};  // The signature of a drive.
  error_ = kDiagnosticsPassed;
  Settle(kReady, false);
}

uint8_t FlashCard::ReadRegister(uint32_t reg) {
  if (!present()) return kFloatingBus;
  // Reading the status here acknowledges the interrupt; AlternateStatus leaves it pending.
  if (reg == kStatus) SetInterrupt(false);
  if (reg == kStatus || (status_ & kBusy)) return status_;
  return reg == kErrorOrFeatures ? error_ : registers_[reg];
}

void FlashCard::WriteRegister(uint32_t reg, uint8_t value) {
  if (!present() || (status_ & (kBusy | kDataRequest))) return;
  if (reg == kStatus) return StartCommand(value);
  // A 48-bit command writes each register twice, high-order byte first, so the value pushed out
  // here is the high one. A count written as 0x01 and then 0x00 asks kReadDmaExt for 256 sectors.
  earlier_registers_[reg] = std::exchange(registers_[reg], value);
}

void FlashCard::WriteControl(uint8_t value) {
  if (!present()) return;
  if (value & kSoftReset) {
    phase_ = Phase::kReset;
    busy_.Cancel();
    Settle(kBusy, false);
  } else if (phase_ == Phase::kReset && status_ == kBusy) {
    // The reset time runs from the release of the bit. The status test keeps later writes with the
    // bit clear from resetting a card that has restarted, as phase_ stays kReset until the next
    // command.
    BecomeBusy(kResetTime);
  }
}

uint16_t FlashCard::ReadData() {
  if (!present() || !(status_ & kDataRequest) || dma_ || phase_ != Phase::kRead) return 0xff7f;
  const uint16_t word = LoadLe16(&buffer_[position_]);
  if ((position_ += 2) == kSectorSize) SectorMoved();
  return word;
}

void FlashCard::WriteData(uint16_t word) {
  if (!present() || !(status_ & kDataRequest) || dma_ || phase_ != Phase::kWrite) return;
  StoreLe16(&buffer_[position_], word);
  if ((position_ += 2) == kSectorSize) SectorMoved();
}

std::span<uint8_t> FlashCard::DmaSector() {
  if (!dma_ || !(status_ & kDataRequest) || faults_.dma_stalls) return {};
  return buffer_;
}

void FlashCard::SectorMoved() {
  if (phase_ == Phase::kWrite) return BecomeBusy(kSectorWriteTime);
  ++sector_;
  // A PIO read ends without an interrupt because one was raised when this sector became ready; a
  // DMA read that succeeds gets its only one here.
  --sectors_left_ > 0 ? BecomeBusy(kSectorReadTime) : Settle(kReady, dma_);
}

void FlashCard::StartCommand(uint8_t command) {
  command_ = command;
  phase_ = Phase::kCommand;
  error_ = 0;
  dma_ = command == kReadDma || command == kReadDmaExt || command == kWriteDma;
  sector_ = registers_[kLbaHigh] << 16 | registers_[kLbaMid] << 8 | registers_[kLbaLow];
  sectors_left_ = registers_[kCount];
  if (command == kReadDmaExt) {
    const auto& high = earlier_registers_;
    // The earlier bytes are bits 24 to 47: low bytes of 0x000010 and an earlier kLbaLow of 0x02
    // give sector 0x2000010.
    sector_ |= uint64_t(high[kLbaHigh] << 16 | high[kLbaMid] << 8 | high[kLbaLow]) << 24;
    sectors_left_ |= high[kCount] << 8;
    // A count of zero means the largest transfer: 65536 sectors here, 256 for the other commands.
    if (sectors_left_ == 0) sectors_left_ = 0x10000;
  } else {
    sector_ |= (registers_[kDevice] & 0xf) << 24;
    if (sectors_left_ == 0) sectors_left_ = 0x100;
  }
  Settle(kBusy, false);
  if (faults_.hangs > 0) {
    --faults_.hangs;
  } else {
    BecomeBusy(kCommandTime);
  }
}

void FlashCard::BecomeBusy(Time duration) {
  status_ = kBusy;
  if (!faults_.dead) busy_.StartAfter(duration);
}

void FlashCard::Proceed() {
  position_ = 0;
  switch (phase_) {
    case Phase::kReset:
      return Restart();
    case Phase::kCommand:
      return Execute();
    case Phase::kRead:
      return OfferSector();
    case Phase::kWrite:
      return StoreSector();
  }
}

void FlashCard::Execute() {
  switch (command_) {
    case kIdentify:
      phase_ = Phase::kRead;
      // The identity counts as a read of one sector, so SectorMoved ends the command without going
      // to the image.
      sectors_left_ = 1;
      FillIdentity();
      return Settle(kReady | kDataRequest, true);
    case kReadSectors:
    case kReadDma:
    case kReadDmaExt:
      phase_ = Phase::kRead;
      return OfferSector();
    case kWriteSectors:
    case kWriteDma:
      phase_ = Phase::kWrite;
      // The first sector of a write is asked for without an interrupt; StoreSector raises one for
      // each later PIO sector and one at the end.
      return Settle(kReady | kDataRequest, false);
    case kSetFeatures:
    case kIdle:
      return Settle(kReady, true);
    default:
      return Fail(kAborted);
  }
}

void FlashCard::OfferSector() {
  // The check is made for each sector, so a read that runs past the end delivers the sectors
  // before it and then fails.
  if (sector_ >= sectors_) return Fail(kNoSuchSector);
  const auto offset = static_cast<off_t>(sector_ * kSectorSize);
  if ((faults_.read_fails && faults_.read_fails(static_cast<uint32_t>(sector_))) ||
      pread(file_.get(), buffer_.data(), kSectorSize, offset) != kSectorSize) {
    return Fail(kUncorrectable);
  }
  Settle(kReady | kDataRequest, !dma_);
}

void FlashCard::StoreSector() {
  if (sector_ >= sectors_) return Fail(kNoSuchSector);
  const auto sector = static_cast<uint32_t>(sector_++);
  if ((faults_.write_fails && faults_.write_fails(sector)) ||
      pwrite(file_.get(), buffer_.data(), kSectorSize, off_t{sector} * kSectorSize) !=
          kSectorSize) {
    return Fail(kAborted);
  }
  --sectors_left_ > 0 ? Settle(kReady | kDataRequest, !dma_) : Settle(kReady, true);
  // The sector is in the image and the status settled by now, so a handler that cuts the power
  // here keeps this sector.
  if (on_sector_written) on_sector_written(sector);
}

void FlashCard::Settle(uint8_t status, bool interrupt) {
  status_ = status;
  interrupt_ = interrupt;
  if (on_change) on_change();
}

void FlashCard::Fail(uint8_t error) {
  error_ = error;
  Settle(kReady | kError, true);
}

void FlashCard::SetInterrupt(bool asserted) {
  if (interrupt_ != asserted) Settle(status_, asserted);
}

void FlashCard::FillIdentity() {
  buffer_ = {};
  // The cast keeps the low 16 bits, which splits the sector count: 0x123456 puts 0x3456 in word 60
  // and 0x12 in word 61.
  const auto set = [&](size_t word, uint32_t value) {
    StoreLe16(&buffer_[2 * word], static_cast<uint16_t>(value));
  };
  const auto set_text = [&](size_t word, size_t length, std::string_view text) {
    // ATA puts the first character of each pair in the high byte of the word, hence i ^ 1: "1.0"
    // is stored as ".1 0".
    for (size_t i = 0; i < length; ++i)
      buffer_[2 * word + (i ^ 1)] = i < text.size() ? text[i] : ' ';
  };
  set(0, 0x848a);  // CompactFlash.
  set(1, std::min(sectors_ / (kHeads * kSectorsPerTrack), kMaxCylinders));
  set(3, kHeads);
  set(6, kSectorsPerTrack);
  set_text(10, 20, "            SIM00001");
  set_text(23, 8, "1.0");
  set_text(27, 40, "Simulated CompactFlash");
  set(47, 0x8001);
  set(49, 0x0300);  // LBA and DMA.
  set(53, 0x0006);  // The timing and UltraDMA words are valid.
  set(60, sectors_);
  set(61, sectors_ >> 16);
  set(63, 0x0007);  // Multiword DMA 0 to 2.
  set(64, 0x0003);  // PIO 3 and 4.
  for (size_t cycle_time = 65; cycle_time <= 68; ++cycle_time) set(cycle_time, 120);
  set(88, 0x001f);  // UltraDMA 0 to 4.
}

}  // namespace zor::sim
