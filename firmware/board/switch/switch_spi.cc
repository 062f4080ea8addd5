#include "board/switch/switch_spi.h"

#include <array>

#include "arch/cpu.h"
#include "board/pins.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"
#include "kernel/priority_floor.h"

namespace zor {

kthread_mutex_t switch_lock;

namespace {

int holder_priority;  // What the holder of the lock had before.

void LockSwitches() {
  const int own = RaiseToFloor();
  kthread_obtain_internal(switch_lock);
  holder_priority = own;
}

void UnlockSwitches() {
  const int own = holder_priority;
  kthread_release(switch_lock);
  ReturnFromFloor(own);
}

constexpr PinPort kControlPort = PinPort::kD;
constexpr uint32_t kClockPin = 0x8000;
constexpr uint32_t kSelectPins[] = {0x10000, 0x20000, 0x40000};  // active low
constexpr PinPort kDataPort = PinPort::kC;
constexpr uint32_t kToChipsPin = 0x80000000;
constexpr uint32_t kFromChipsPin = 0x40000000;
constexpr uint32_t kHalfCycleLoops = 100;

constexpr uint8_t kRead = 0x60;
constexpr uint8_t kWrite = 0x61;

// The SPI port's own registers.
constexpr uint8_t kSpiData = 0xf0;
constexpr uint8_t kSpiStatus = 0xfe;
constexpr uint8_t kSpiPage = 0xff;
constexpr uint8_t kStatusBusy = 0x80;
constexpr uint8_t kStatusDataReady = 0x20;

constexpr int kStatusReadsPerAccess = 65535;
constexpr int kStatusReadsPerTurn = 32;  // under 2 ms; a healthy chip needs one or two
constexpr int kReadTries = 3;

// Counts each chip's page selections, which tells a reader whether its request still stands.
std::array<uint32_t, std::size(kSelectPins)> page_selections;

void Pause() { cpu_delay_loops(kHalfCycleLoops); }

// Selects a chip for its lifetime, and starts with a command and a register address.
class Transfer : Pinned {
 public:
  Transfer(int chip, uint8_t command, uint8_t address) : select_pin_(kSelectPins[chip]) {
    Pause();
    PinsWrite(kControlPort, select_pin_, false);
    Pause();
    Send(command);
    Send(address);
  }
  ~Transfer() { PinsWrite(kControlPort, select_pin_, true); }

  // Both go most significant bit first. Masking interrupts for a whole byte (under 20 us) spares
  // every clock edge a read-modify-write of ports that other drivers share.
  void Send(uint8_t byte) {
    CriticalSection critical;
    const uint32_t control = bus_read32(control_);
    uint32_t data = bus_read32(data_);
    for (int bit = 7; bit >= 0; --bit) {
      bus_write32(control_, control & ~kClockPin);
      const uint32_t wanted = byte >> bit & 1 ? data | kToChipsPin : data & ~kToChipsPin;
      if (wanted != data) bus_write32(data_, wanted);
      data = wanted;
      Pause();
      bus_write32(control_, control | kClockPin);
      Pause();
    }
  }

  uint8_t Receive() {
    CriticalSection critical;
    const uint32_t control = bus_read32(control_);
    unsigned byte = 0;
    for (int bit = 7; bit >= 0; --bit) {
      bus_write32(control_, control & ~kClockPin);
      Pause();
      if (bus_read32(data_) & kFromChipsPin) byte |= 1u << bit;
      bus_write32(control_, control | kClockPin);
      Pause();
    }
    return static_cast<uint8_t>(byte);
  }

 private:
  const uint32_t select_pin_;
  const BusAddress control_ = PinsDataRegister(kControlPort);
  const BusAddress data_ = PinsDataRegister(kDataPort);
};

// The chips need one clock with nothing selected. It leaves the clock high, as every transfer does.
void BeginAccess() {
  PinsWrite(kDataPort, kToChipsPin, true);
  PinsWrite(kControlPort, kClockPin, false);
  Pause();
  PinsWrite(kControlPort, kClockPin, true);
}

uint8_t ReadStatus(int chip) { return Transfer(chip, kRead, kSpiStatus).Receive(); }

void SelectPage(int chip, uint8_t page) {
  ++page_selections[chip];
  Transfer(chip, kWrite, kSpiPage).Send(page);
}

// The steps of a read. Its two waits share one budget of status reads.
class ReadAccess {
 public:
  explicit ReadAccess(int chip) : chip_(chip) { BeginAccess(); }

  bool WaitUntilIdle() {
    while (MayPoll()) {
      if (!(ReadStatus(chip_) & kStatusBusy)) return true;
    }
    return false;
  }

  bool Request(uint8_t page, uint8_t address) {
    Ask(page, address);
    while (MayPoll()) {
      if (asked_at_ != page_selections[chip_]) Ask(page, address);
      if (ReadStatus(chip_) & kStatusDataReady) return true;
    }
    return false;
  }

  uint64_t Fetch(size_t bytes) const {
    Transfer transfer(chip_, kRead, kSpiData);
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= uint64_t{transfer.Receive()} << 8 * i;
    return value;
  }

 private:
  void Ask(uint8_t page, uint8_t address) {
    SelectPage(chip_, page);
    Transfer(chip_, kRead, address).Receive();
    asked_at_ = page_selections[chip_];
  }

  // Giving up on a silent chip takes seconds, and a change of control cannot wait that long.
  bool MayPoll() {
    if (polls_ == kStatusReadsPerAccess) return false;
    if (++polls_ % kStatusReadsPerTurn == 0) {
      UnlockSwitches();
      LockSwitches();
    }
    return true;
  }

  const int chip_;
  int polls_ = 0;
  uint32_t asked_at_ = 0;
};

}  // namespace

SwitchGuard::SwitchGuard() { LockSwitches(); }
SwitchGuard::~SwitchGuard() { UnlockSwitches(); }

void InitSwitchSpiPins() {
  constexpr uint32_t kControlPins = kClockPin | kSelectPins[0] | kSelectPins[1] | kSelectPins[2];
  PinsMakeInput(kDataPort, kFromChipsPin);
  PinsWrite(kDataPort, kToChipsPin, true);
  PinsMakeOutput(kDataPort, kToChipsPin);
  PinsWrite(kControlPort, kControlPins, true);
  PinsMakeOutput(kControlPort, kControlPins);
}

void bcm_write(int chip, SwitchRegister reg, uint64_t value) {
  BeginAccess();
  ReadStatus(chip);
  SelectPage(chip, reg.page);
  Transfer transfer(chip, kWrite, reg.address);
  for (int i = 0; i < reg.bytes; ++i) transfer.Send(static_cast<uint8_t>(value >> 8 * i));
}

std::optional<uint64_t> bcm_read(int chip, SwitchRegister reg) {
  ReadAccess access(chip);
  if (!access.WaitUntilIdle() || !access.Request(reg.page, reg.address)) return std::nullopt;
  return access.Fetch(reg.bytes);
}

std::optional<uint64_t> ReadSwitchWithRetries(int chip, SwitchRegister reg) {
  for (int attempt = 0; attempt < kReadTries; ++attempt) {
    if (const std::optional<uint64_t> value = bcm_read(chip, reg)) return value;
  }
  printf("F %d\n\r", chip + 1);
  return std::nullopt;
}

void bcm_read_bytes(int chip, uint8_t page, uint8_t address, std::span<uint8_t> bytes) {
  ReadAccess access(chip);
  if (!access.WaitUntilIdle()) printf("rb bcm_cmd_fail %d\n\r", chip + 1);
  if (!access.Request(page, address)) printf("   rb bcm_cmd_fail %d\n\r", chip + 1);
  uint64_t value = access.Fetch(bytes.size());
  for (size_t i = bytes.size(); i-- > 0; value >>= 8) bytes[i] = static_cast<uint8_t>(value);
}

}  // namespace zor
