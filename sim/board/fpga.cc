/*
 * Models a programmable chip behind one of the processor's chip selects, from unloaded through
 * configured to running. The program pin empties it, configuration bytes written over the bus
 * raise its done pin, and the first access after the chip select has gone over to register timing
 * starts the design. From then on a read goes to a serial channel, a reader function or the plain
 * register array, in that order. Channels and reference clocks set event bits, which
 * DriveInterrupt combines with the enable mask into interrupt levels.
 */
#include "sim/board/fpga.h"

#include <utility>

#include "sim/board/system_unit.h"

namespace zor::sim {
namespace {

constexpr int kChipSelect = 4;
constexpr uint32_t kChipSelectBase = 0x10120;
constexpr uint32_t kUserProgrammedMachine = 0x80;

// On port C.
constexpr uint32_t kProgramPin = 0x80000;
constexpr uint32_t kInitPin = 0x20000;
constexpr uint32_t kDonePin = 0x4;

constexpr size_t kConfigurationKept = 0x10000;

constexpr uint32_t kReady = 0x000;
constexpr uint32_t kVersion = 0x044;
constexpr uint32_t kAlarmOutputs[] = {0x100, 0x108};
constexpr uint32_t kBuzzer = 0x10c;
constexpr uint32_t kCardStatus = 0xc68;
constexpr uint32_t kControlOut = 0xc70;
constexpr uint32_t kControlStatus = 0xc74;
constexpr uint32_t kLeds = 0x1c00;
constexpr uint32_t kStraps = 0x1c08;
constexpr uint32_t kAddress = 0x1c0c;
constexpr uint32_t kReferenceStatus = 0x1c40;
constexpr uint32_t kReferenceStandards = 0x1c44;
constexpr uint32_t kFrameIndexes = 0x1c4c;
constexpr uint32_t kSwitchTemperatures = 0x1cc0;
constexpr uint32_t kInterruptTest = 0x1f7c;
constexpr uint32_t kInterruptStatus = 0x1f80;
constexpr uint32_t kInterruptEnable = 0x1f84;

constexpr int kLedCount = 22;
constexpr uint32_t kSync50Event = 0x10000;  // each has REF60's in the next bit
constexpr uint32_t kDecide50Event = 0x4000000;

struct ChannelWiring {
  const char* connector;
  uint32_t receive_event;
  uint32_t transmit_event;  // the card links have none
};

// The order is that of the register blocks and of channels_: the first five sit from 0x140, the
// other four from 0x800.
constexpr ChannelWiring kChannels[] = {
    {"S5", 0x40000, 0x80000}, {"V1", 0x100, 0x200},   {"V2", 0x400, 0x800},
    {"V3", 0x1000, 0x2000},   {"V4", 0x4000, 0x8000}, {"D1", 0x1, 0},
    {"D2", 0x4, 0},           {"DV1", 0x10, 0x20},    {"DV2", 0x40, 0x80},
};
constexpr uint32_t kChannelBlockSize = 0x40;

std::optional<size_t> ChannelNumber(uint32_t offset) {
  constexpr uint32_t kLowBlocks = 0x140;
  constexpr uint32_t kHighBlocks = 0x800;
  constexpr uint32_t kLowChannels = 5;
  // An offset below a base wraps to a large number and fails the range test. 0x1c0 gives low block
  // 2, which is V2; 0x840 gives high block 1, channel 6, which is D2.
  const uint32_t low = (offset - kLowBlocks) / kChannelBlockSize;
  const uint32_t high = (offset - kHighBlocks) / kChannelBlockSize;
  if (low < kLowChannels) return low;
  if (high < std::size(kChannels) - kLowChannels) return kLowChannels + high;
  return std::nullopt;
}

}  // namespace

Fpga::Fpga(Controller& controller, VideoReferences& references)
    : controller_(controller),
      pins_(controller.device<ParallelPorts>().c),
      interrupts_(controller.device<InterruptController>()) {
  controller.device<SystemUnit>().AttachChipSelect(kChipSelect, *this);
  pins_.OnOutputChange(kProgramPin, [this](uint32_t levels, uint32_t) {
    if (fault_ == Fault::kIgnoresProgram) return;
    Unload();
    // This has to follow Unload, which clears accepts_data_ and raises the init pin. While the
    // program pin is low, the init pin is held low and no data is taken.
    accepts_data_ = levels & kProgramPin;
    pins_.SetInput(kInitPin, accepts_data_);
  });
  AddChannels();
  AddReferences(references);
  AddStatusRegisters();
}

void Fpga::AddChannels() {
  for (const ChannelWiring& wiring : kChannels) {
    channels_.emplace_back(controller_.scheduler(), controller_.serial(wiring.connector),
                           wiring.transmit_event == 0,
                           [this, &wiring](FpgaUartChannel::Event event) {
                             const bool received = event == FpgaUartChannel::Event::kReceived;
                             // A receive event is a level kept in receiving_; the Latch(0) that
                             // follows adds no event and only brings the interrupt up to date.
                             if (received) receiving_ |= wiring.receive_event;
                             Latch(received ? 0 : wiring.transmit_event);
                           });
  }
}

void Fpga::AddReferences(VideoReferences& references) {
  for (const uint32_t i : {0, 1}) {
    FrameClock& clock = i == 0 ? references.ref50 : references.ref60;
    clock.OnPulse([this, i](FrameClock::Pulse pulse) {
      // REF60 has i = 1, so its sync event is 0x20000 and its decide event 0x8000000.
      Latch((pulse == FrameClock::Pulse::kSync ? kSync50Event : kDecide50Event) << i);
    });
    // The clocks are captured by reference, so they have to outlive the use of these readers.
    OnRead(kFrameIndexes + 4 * i, [&clock] { return clock.index() << 1; });
    OnRead(kReferenceStandards + 4 * i,
           [&references, i] { return references.inputs[i].value_or(0); });
  }
  OnRead(kReferenceStatus, [&references] {
    constexpr uint32_t kLocked = 0x5;
    constexpr uint32_t kSupported = 0x10;
    uint32_t status = 0;
    for (const int i : {0, 1}) {
      const std::optional<int> standard = references.inputs[i];
      // With nothing on REF50 and a supported standard on REF60 the result is 0xa | 0x20 = 0x2a.
      if (standard) status |= kLocked << i;
      if (standard && *standard <= VideoReferences::kLastSupportedStandard) {
        status |= kSupported << i;
      }
    }
    return status;
  });
}

void Fpga::AddStatusRegisters() {
  constexpr uint32_t kReadyWord = 0xeb90;
  constexpr uint32_t kDesignVersion = 210;
  constexpr uint32_t kCardAvailable = 0x20;
  constexpr uint32_t kRawAt45Degrees = 357;

  OnRead(kReady, [] { return kReadyWord; });
  OnRead(kVersion, [] { return kDesignVersion; });
  OnRead(kCardStatus, [] { return kCardAvailable; });
  OnRead(kControlStatus, [this] {
    constexpr uint32_t kValid = 0x40;
    constexpr uint32_t kPeerPresent = 0x08;
    constexpr uint32_t kPeerOutputs = 0x03;
    if (peer_ == nullptr || !peer_->running()) return kValid;
    // The peer's own output register is looked up at each read, so a 2 written there shows here as
    // 0x4a.
    return kValid | kPeerPresent | (peer_->Register(kControlOut) & kPeerOutputs);
  });
  OnRead(kStraps, [this] { return (router_enabled ? 0x1 : 0) | (slave_mode ? 0x4 : 0); });
  OnRead(kAddress, [this] { return controller_.index(); });
  for (const uint32_t chip : {0, 1, 2}) {
    OnRead(kSwitchTemperatures + 4 * chip, [] { return kRawAt45Degrees; });
  }
  // Reading this register has an effect: it clears the latched events.
  OnRead(kInterruptStatus, [this] { return TakeEvents(); });
}

void Fpga::Unload() {
  accepts_data_ = done_ = running_ = false;
  configuration_.clear();
  registers_ = {};
  latched_events_ = receiving_ = 0;
  for (FpgaUartChannel& channel : channels_) channel.Reset(false);
  pins_.SetInput(kInitPin, true);
  pins_.SetInput(kDonePin, false);
  // With the events, the mask and the test bits gone, this drops both interrupt lines.
  DriveInterrupt();
}

bool Fpga::InConfigurationMode() const {
  // One chip select serves both uses; the machine chosen in its base register tells a
  // configuration write from a register access.
  return controller_.internal().Peek(kChipSelectBase, 4) & kUserProgrammedMachine;
}

void Fpga::TakeConfigurationByte(uint8_t byte) {
  if (configuration_.size() < kConfigurationKept) configuration_.push_back(byte);
  // The contents are not examined, and one byte is enough to raise the done pin. Of the two faults
  // that keep it low, kRejectsData also pulls the init pin low, while kNeverDone leaves it high.
  done_ = fault_ != Fault::kRejectsData && fault_ != Fault::kNeverDone;
  pins_.SetInput(kDonePin, done_);
  pins_.SetInput(kInitPin, fault_ != Fault::kRejectsData);
}

// The design starts at the first access with the timing of a register.
bool Fpga::StartIfConfigured() {
  if (!done_ || fault_ == Fault::kNeverRuns || InConfigurationMode()) return false;
  running_ = true;
  for (FpgaUartChannel& channel : channels_) channel.Reset(true);
  return true;
}

uint32_t Fpga::Read(uint32_t offset, unsigned) {
  // The start is tried first, so even an access beyond the register array can set the design
  // running.
  if ((!running_ && !StartIfConfigured()) || offset / 4 >= kWords) return 0;
  if (const std::optional<size_t> number = ChannelNumber(offset)) {
    // Both groups of blocks begin at multiples of 0x40, so the remainder is the place within the
    // block: 0x1c8 is register 2 of its channel.
    const uint32_t value = channels_[*number].Read(offset % kChannelBlockSize / 4);
    WithdrawReceiveEvent(*number);
    return value;
  }
  const auto& reader = readers_[offset / 4];
  // A reader hides whatever was written to the same offset.
  return reader ? reader() : registers_[offset / 4];
}

void Fpga::Write(uint32_t offset, unsigned size, uint32_t value) {
  if (!running_ && !StartIfConfigured()) {
    if (accepts_data_ && size == 4 && InConfigurationMode()) {
      // Configuration data travels in the top byte of a 32-bit write: 0xaa000000 loads 0xaa.
      TakeConfigurationByte(static_cast<uint8_t>(value >> 24));
    }
  } else if (const std::optional<size_t> number = ChannelNumber(offset)) {
    channels_[*number].Write(offset % kChannelBlockSize / 4, value);
    WithdrawReceiveEvent(*number);
  } else if (offset / 4 < kWords) {
    registers_[offset / 4] = value;
    if (offset == kInterruptEnable || offset == kInterruptTest) DriveInterrupt();
  }
}

// A receive event lasts for as long as its channel holds bytes.
void Fpga::WithdrawReceiveEvent(size_t channel) {
  if (!(receiving_ & kChannels[channel].receive_event) || channels_[channel].has_received()) return;
  receiving_ &= ~kChannels[channel].receive_event;
  DriveInterrupt();
}

// The other events are latched, also while they are masked, until the status is read.
void Fpga::Latch(uint32_t events) {
  // An event that comes while no design runs is dropped, so that it is not waiting when one
  // starts.
  if (!running_) return;
  latched_events_ |= events;
  DriveInterrupt();
}

uint32_t Fpga::TakeEvents() {
  // Receive events are reported but not cleared here; if enabled, they hold the line until the
  // channel is empty.
  const uint32_t events = std::exchange(latched_events_, 0) | receiving_;
  // Reading the status also ends a test interrupt.
  registers_[kInterruptTest / 4] = 0;
  DriveInterrupt();
  return events;
}

void Fpga::DriveInterrupt() {
  const uint32_t test = Register(kInterruptTest);
  const bool pending = (latched_events_ | receiving_) & Register(kInterruptEnable);
  // The test bits bypass the enable mask: bit 0 raises the line that events use, bit 1 the one
  // after it.
  interrupts_.SetLevel(InterruptController::kIrq0 + 1, pending || (test & 1));
  interrupts_.SetLevel(InterruptController::kIrq0 + 2, test & 2);
}

// Unload zeroes the registers, so an emptied chip shows no LEDs, a silent buzzer and open alarm
// contacts.
bool Fpga::led(int number) const { return Register(kLeds) >> number & 1; }
bool Fpga::buzzer() const { return Register(kBuzzer) & 1; }
bool Fpga::alarm_contact_closed(int output) const { return Register(kAlarmOutputs[output]) & 1; }

void Fpga::Describe(std::vector<std::string>& lines) const {
  std::string lit;
  for (int number = 0; number < kLedCount; ++number) {
    if (led(number)) lit += " " + std::to_string(number);
  }
  const auto contact = [this](int output) -> std::string {
    return alarm_contact_closed(output) ? "closed" : "open";
  };
  lines.push_back("leds:" + (lit.empty() ? " none" : lit));
  lines.push_back(std::string("buzzer: ") + (buzzer() ? "on" : "off"));
  lines.push_back("alarm contacts: " + contact(0) + " " + contact(1));
}

}  // namespace zor::sim
