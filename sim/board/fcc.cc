/*
 * Frames pass between an Ethernet segment and descriptor rings in the controller's RAM. Firmware
 * sets up the parameters and issues a command, which reaches Initialise through Cpm; from then on
 * a ring write, a mode write or the end of a frame calls StartTransmit, and arriving frames call
 * Receive. Both directions finish in Close, which returns the descriptor and raises an event, and
 * Raise keeps the interrupt line in step with events and mask.
 */
#include "sim/board/fcc.h"

#include <algorithm>
#include <utility>

#include "sim/board/cpm.h"

namespace zor::sim {
namespace {

constexpr uint32_t kFirstSubBlock = 0x10;
constexpr uint32_t kClockRoutes = 0x11b04;

constexpr uint32_t kRegisters = 0x11300;
constexpr uint32_t kRegistersSize = 0x20;
constexpr uint32_t kMode = 0x00;
constexpr uint32_t kEvents = 0x10;
constexpr uint32_t kEventMask = 0x14;

constexpr uint32_t kProtocolBits = 0x0f;
constexpr uint32_t kEthernet = 0x0c;
constexpr uint32_t kTransmitter = 0x10;
constexpr uint32_t kReceiver = 0x20;

constexpr uint32_t kTransmitEvent = 0x02;
constexpr uint32_t kBusyEvent = 0x04;
constexpr uint32_t kFrameEvent = 0x08;

constexpr uint32_t kParameters = 0x8400;
constexpr uint32_t kParametersSize = 0x100;
constexpr uint32_t kReceiveBase = 0x0c;
constexpr uint32_t kTransmitBase = 0x1c;
constexpr uint32_t kGroupFilterHigh = 0x60;
constexpr uint32_t kGroupFilterLow = 0x64;
constexpr uint32_t kMaxFrameLength = 0x70;
constexpr uint32_t kStationAddress = 0x72;
constexpr uint32_t kMaxDmaLength = 0xb8;

constexpr uint32_t kDescriptorSize = 8;
constexpr uint32_t kLongestRing = 1024 * kDescriptorSize;
constexpr uint32_t kOwnedByChannel = 0x8000;
constexpr uint32_t kWrap = 0x2000;
constexpr uint32_t kInterrupt = 0x1000;
constexpr uint32_t kFirstAndLast = 0x0c00;
constexpr uint32_t kTooLong = 0x20;
constexpr uint32_t kCrcError = 0x04;

constexpr size_t kAddressSize = 6;
constexpr uint32_t kCrcSize = 4;

// The reflected CRC-32 of the address, started from 0.
uint32_t GroupHash(std::span<const uint8_t> address) {
  uint32_t crc = 0;
  for (size_t bit = 0; bit < address.size() * 8; ++bit) {
    // Bits enter in the order they are sent, lowest bit of each byte first.
    const bool feedback = (crc ^ address[bit / 8] >> bit % 8) & 1;
    crc = crc >> 1 ^ (feedback ? 0xedb88320 : 0);
  }
  return crc;
}

}  // namespace

Fcc::Fcc(Controller& controller, int unit, EthernetSegment& segment)
    : unit_(unit),
      internal_(controller.internal()),
      ram_(controller.ram()),
      interrupts_(controller.device<InterruptController>()),
      port_(segment, controller.name(), [this](std::span<const uint8_t> frame) { Receive(frame); }),
      transmit_done_(controller.scheduler(), [this] {
        // The finished descriptor is closed first, so that the next call looks at the following
        // one.
        Close(transmitting_, transmit_ring_, 0, kTransmitEvent);
        StartTransmit();
      }) {
  internal_.Map(kRegisters + unit * kRegistersSize, kRegistersSize, *this);
  controller.device<Cpm>().OnCommand(kFirstSubBlock + unit, [this](uint32_t) { Initialise(); });
}

void Fcc::Reset() {
  PowerOff();
  mode_ = events_ = event_mask_ = 0;
  Raise(0);
}

void Fcc::PowerOff() {
  // The exchange makes a second call harmless: the watch on the ring is released once, with the
  // base and size it was made with.
  if (std::exchange(initialised_, false)) ram_.Release(transmit_ring_, transmit_ring_size_);
  transmit_done_.Cancel();
}

uint32_t Fcc::Read(uint32_t offset, unsigned) {
  if (offset == kMode) return mode_;
  if (offset == kEvents) return events_;
  return offset == kEventMask ? event_mask_ : 0;
}

void Fcc::Write(uint32_t offset, unsigned, uint32_t value) {
  if (offset == kMode) mode_ = value;
  // Writing ones clears those events; zeros leave the others standing.
  if (offset == kEvents) events_ &= ~value;
  if (offset == kEventMask) event_mask_ = value;
  // Adds no event, but a new mask or a cleared event may change the interrupt level.
  Raise(0);
  // A frame may have been queued before the transmitter was enabled.
  if (offset == kMode) StartTransmit();
}

void Fcc::Raise(uint32_t events) {
  events_ |= events;
  interrupts_.SetLevel(InterruptController::kFcc1 + unit_, (events_ & event_mask_) != 0);
}

uint32_t Fcc::Parameter(uint32_t offset, unsigned size) const {
  return internal_.Peek(kParameters + unit_ * kParametersSize + offset, size);
}

bool Fcc::Enabled(uint32_t direction) const {
  const bool has_clocks = internal_.Peek(kClockRoutes + unit_, 1) != 0;
  return initialised_ && has_clocks && (mode_ & kProtocolBits) == kEthernet && (mode_ & direction);
}

bool Fcc::Owns(uint32_t descriptor) const { return ram_.Peek(descriptor, 2) & kOwnedByChannel; }

// The chip polls its transmit ring; the model watches it instead.
void Fcc::Initialise() {
  // Must come before the ring fields change, as it releases the old ring by them.
  PowerOff();
  receiving_ = receive_ring_ = Parameter(kReceiveBase, 4);
  transmitting_ = transmit_ring_ = Parameter(kTransmitBase, 4);
  uint32_t last = 0;
  // The ring ends at the descriptor with the wrap bit: if the third has it, last is 16 and the
  // size 24. The bound stops the search when memory holds no such bit.
  while (last < kLongestRing && !(ram_.Peek(transmit_ring_ + last, 2) & kWrap)) {
    last += kDescriptorSize;
  }
  transmit_ring_size_ = last + kDescriptorSize;
  ram_.Watch(transmit_ring_, transmit_ring_size_, [this](uint32_t) { StartTransmit(); });
  initialised_ = true;
}

// Hands the descriptor back to the firmware with `status` added, and moves on in its ring.
void Fcc::Close(uint32_t& descriptor, uint32_t ring, uint32_t status, uint32_t event) {
  // Only ownership is removed; the firmware's wrap and interrupt bits stay. A received descriptor
  // of 0xb000 becomes 0x3c00, raises its event and sends the pointer back to the ring's start.
  status |= ram_.Peek(descriptor, 2) & ~kOwnedByChannel;
  ram_.Poke(descriptor, 2, status);
  descriptor = status & kWrap ? ring : descriptor + kDescriptorSize;
  if (status & kInterrupt) Raise(event);
}

void Fcc::StartTransmit() {
  // Safe to call at any time: it does nothing while a frame is under way, when firmware owns the
  // descriptor or when the channel is off.
  if (transmit_done_.running() || !Owns(transmitting_) || !Enabled(kTransmitter)) return;
  const auto frame = ram_.Bytes(ram_.Peek(transmitting_ + 4, 4), ram_.Peek(transmitting_ + 2, 2));
  // The descriptor stays with the channel until the sending time has passed, so firmware does not
  // reuse the buffer early.
  transmit_done_.StartAfter(port_.Send(frame));
}

bool Fcc::Wants(std::span<const uint8_t> destination) const {
  // The lowest bit of the first byte tells group addresses from individual ones.
  if ((destination[0] & 1) == 0) {
    for (uint32_t i = 0; i < kAddressSize; ++i) {
      // The station address is stored last byte first: for 02:5a:4f:52:fc:01 the parameter starts
      // with 0x01.
      if (destination[kAddressSize - 1 - i] != Parameter(kStationAddress + i, 1)) return false;
    }
    return true;
  }
  if (std::ranges::count(destination, 0xff) == kAddressSize) return true;
  const uint32_t hash = GroupHash(destination);
  // Bit 5 of the hash picks the filter word and the low five bits count from its top: 0x23 tests
  // bit 0x10000000 of the high word.
  return Parameter(hash & 0x20 ? kGroupFilterHigh : kGroupFilterLow, 4) << (hash & 0x1f) >> 31;
}

// The CRC counts in the length, but its bytes are not modelled.
void Fcc::Receive(std::span<const uint8_t> frame) {
  if (!Enabled(kReceiver) || !Wants(frame.first(kAddressSize))) return;
  // With no free descriptor the frame is dropped, and only the counter and the busy event tell of
  // it.
  if (!Owns(receiving_)) {
    ++overruns_;
    Raise(kBusyEvent);
    return;
  }
  const auto length = static_cast<uint32_t>(frame.size()) + kCrcSize;
  // A frame of 60 bytes is reported as 64 but stores 60; the DMA limit shortens what is stored,
  // not the reported length.
  const uint32_t stored = std::min(length - kCrcSize, Parameter(kMaxDmaLength, 2));
  const std::span<uint8_t> buffer = ram_.Bytes(ram_.Peek(receiving_ + 4, 4), stored);
  std::ranges::copy(frame.first(buffer.size()), buffer.begin());
  // Data and length must be in place before Close gives the descriptor to the firmware.
  ram_.Poke(receiving_ + 2, 2, length);

  uint32_t status = kFirstAndLast;
  if (length > Parameter(kMaxFrameLength, 2)) status |= kTooLong;
  // Spoils one frame only. Frames that were filtered out or dropped above do not use it up.
  if (std::exchange(spoil_next_, false)) status |= kCrcError;
  Close(receiving_, receive_ring_, status, kFrameEvent);
}

}  // namespace zor::sim
