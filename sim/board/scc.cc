/*
 * Models one UART channel that works through rings of 8-byte descriptors in internal memory, with
 * the data itself in RAM. The channel's CPM command loads the ring starts; until then the channel
 * counts as off. StartTransmit and StartReceive only set a timer for the time that the bytes take
 * on the line. FinishTransmit and FinishReceive move the data when it expires, close the
 * descriptor and start the next round. Closing may record an event, and Raise turns the unmasked
 * events into the channel's interrupt level.
 */
#include "sim/board/scc.h"

#include <algorithm>

namespace zor::sim {
namespace {

constexpr uint32_t kFirstSubBlock = 4;

constexpr uint32_t kScc1Registers = 0x11a00;
constexpr uint32_t kRegisterSpacing = 0x20;
constexpr uint32_t kProtocolMode = 0x08;
constexpr uint32_t kEvents = 0x10;  // the mask is one word further
constexpr uint32_t kTransmitterOn = 0x10;
constexpr uint32_t kReceiverOn = 0x20;
constexpr uint32_t kTwoStopBits = 0x4000;
constexpr uint32_t kParityOn = 0x10;
constexpr uint32_t kEvenParity = 0x02;
constexpr uint32_t kClockRoutes = 0x11b08;

constexpr uint32_t kReceivedEvent = 0x1;
constexpr uint32_t kSentEvent = 0x2;
constexpr uint32_t kBusyEvent = 0x4;

constexpr uint32_t kScc1Parameters = 0x8000;
constexpr uint32_t kParameterSpacing = 0x100;
constexpr uint32_t kReceiveRing = 0;
constexpr uint32_t kTransmitRing = 2;
constexpr uint32_t kReceiveBufferSize = 6;

constexpr uint32_t kBdSize = 8;
constexpr uint32_t kBdsWatched = 16;
constexpr uint32_t kBdOwned = 0x8000;
constexpr uint32_t kBdWrap = 0x2000;
constexpr uint32_t kBdInterrupt = 0x1000;

// Mode 0x3000 gives 5 + 3 = 8 data bits; with its other bits clear the format is 8N1.
constexpr int DataBits(uint32_t mode) { return 5 + (mode >> 12 & 3); }
constexpr int StopBits(uint32_t mode) { return mode & kTwoStopBits ? 2 : 1; }

}  // namespace

Scc::Scc(Controller& controller, int number)
    : number_(number),
      registers_(kScc1Registers + kRegisterSpacing * number),
      parameters_(kScc1Parameters + kParameterSpacing * number),
      internal_(controller.internal()),
      ram_(controller.ram()),
      cpm_(controller.device<Cpm>()),
      interrupts_(controller.device<InterruptController>()),
      port_(controller.serial("S" + std::to_string(number + 1))),
      transmit_done_(controller.scheduler(), [this] { FinishTransmit(); }),
      receive_done_(controller.scheduler(), [this] { FinishReceive(); }) {
  cpm_.OnCommand(kFirstSubBlock + number, [this](uint32_t) { Initialise(); });
  internal_.Map(registers_ + kEvents, 8, *this);
  internal_.Watch(registers_, 4, [this](uint32_t) { StartTransmit(); });
  port_.OnInput([this] { StartReceive(); });
}

uint32_t Scc::baud() const {
  const int generator = 1 + (internal_.Peek(kClockRoutes + number_, 1) & 3);
  const uint32_t ratio_code = internal_.Peek(registers_, 4) >> 16 & 3;
  // Ratio codes 1, 2 and 3 divide the clock by 8, 16 and 32.
  return cpm_.BaudClock(generator) / (ratio_code == 0 ? 1 : 4u << ratio_code);
}

std::string Scc::frame_format() const {
  const uint32_t mode = internal_.Peek(registers_ + kProtocolMode, 2);
  const char parity = !(mode & kParityOn) ? 'N' : mode & kEvenParity ? 'E' : 'O';
  return std::to_string(DataBits(mode)) + parity + std::to_string(StopBits(mode));
}

void Scc::PowerOff() {
  initialised_ = false;
  transmit_done_.Cancel();
  events_ = mask_ = 0;
  Raise(0);
}

uint32_t Scc::Read(uint32_t offset, unsigned) { return offset < 4 ? events_ : mask_; }

void Scc::Write(uint32_t offset, unsigned, uint32_t value) {
  if (offset < 4) {
    // Writing a 1 clears that event: with events 3 pending, a write of 1 leaves 2.
    events_ &= ~value;
  } else {
    mask_ = value;
  }
  // Adds no event, but recomputes the interrupt level, which drops once no unmasked event is left.
  Raise(0);
}

void Scc::Initialise() {
  receiving_ = internal_.Peek(parameters_ + kReceiveRing, 2);
  transmitting_ = internal_.Peek(parameters_ + kTransmitRing, 2);
  // The firmware hands over a buffer by writing its descriptor, so such a write must wake the
  // transmitter. The receive ring needs no watch, because a burst that finds no empty descriptor
  // is dropped, not held.
  internal_.Watch(transmitting_, kBdsWatched * kBdSize, [this](uint32_t) { StartTransmit(); });
  initialised_ = true;
}

bool Scc::Enabled(uint32_t bit) const {
  // A rate of 0 counts as off, so both Start methods work out a ByteTime only for a real rate.
  return initialised_ && (internal_.Peek(registers_, 4) & bit) && baud() != 0;
}

Time Scc::ByteTime() const {
  const uint32_t mode = internal_.Peek(registers_ + kProtocolMode, 2);
  return LineTime(1 + DataBits(mode) + (mode & kParityOn ? 1 : 0) + StopBits(mode), baud());
}

void Scc::StartTransmit() {
  // Switching off in mid-buffer leaves the descriptor owned and current, so the whole buffer is
  // sent again from its start once the transmitter is back on.
  if (!Enabled(kTransmitterOn)) return transmit_done_.Cancel();
  // Writes to any watched descriptor lead here, also while a buffer is on its way; that one must
  // not be timed afresh.
  if (transmit_done_.running() || !Owns(transmitting_)) return;
  transmit_done_.StartAfter(ByteTime() * static_cast<int64_t>(Buffer(transmitting_).size()));
}

void Scc::FinishTransmit() {
  port_.Transmit(Buffer(transmitting_));
  transmitting_ = Close(transmitting_, kTransmitRing, kSentEvent);
  StartTransmit();
}

// A buffer is closed when it is full or the line pauses, so each burst fills one.
void Scc::StartReceive() {
  if (!Enabled(kReceiverOn)) return port_.DropInput();
  if (receive_done_.running() || !port_.has_input()) return;
  // A size of 0 counts as 1. A burst of 0 bytes would take no input and restart itself without
  // end.
  const size_t buffer_size = std::max(internal_.Peek(parameters_ + kReceiveBufferSize, 2), 1u);
  burst_ = std::min(port_.backlog(), buffer_size);
  receive_done_.StartAfter(ByteTime() * static_cast<int64_t>(burst_));
}

void Scc::FinishReceive() {
  // The bytes leave the port before the checks, so a burst that cannot be stored is lost and does
  // not hold up the next one.
  std::vector<uint8_t> bytes;
  while (bytes.size() < burst_ && port_.has_input()) bytes.push_back(port_.TakeInput());
  if (Enabled(kReceiverOn) && Owns(receiving_)) {
    // The length must be stored first, because Buffer takes the size of its span from this field.
    internal_.Poke(receiving_ + 2, 2, static_cast<uint32_t>(bytes.size()));
    CopyBytes(Buffer(receiving_), bytes);
    receiving_ = Close(receiving_, kReceiveRing, kReceivedEvent);
  } else if (Enabled(kReceiverOn)) {
    Raise(kBusyEvent);
  }
  StartReceive();
}

bool Scc::Owns(uint32_t descriptor) const { return internal_.Peek(descriptor, 2) & kBdOwned; }

std::span<uint8_t> Scc::Buffer(uint32_t descriptor) const {
  return ram_.Bytes(internal_.Peek(descriptor + 4, 4), internal_.Peek(descriptor + 2, 2));
}

// Hands a descriptor back to the firmware, and returns the one after it.
uint32_t Scc::Close(uint32_t descriptor, uint32_t ring_parameter, uint32_t event) {
  const uint32_t status = internal_.Peek(descriptor, 2);
  internal_.Poke(descriptor, 2, status & ~kBdOwned);
  if (status & kBdInterrupt) Raise(event);
  // The wrap bit leads back to the ring's start, read anew from the parameters: with a ring at
  // 0x200 and the bit in the descriptor at 0x210, 0x200 comes next.
  return status & kBdWrap ? internal_.Peek(parameters_ + ring_parameter, 2) : descriptor + kBdSize;
}

void Scc::Raise(uint32_t events) {
  events_ |= events;
  interrupts_.SetLevel(InterruptController::kScc1 + number_, (events_ & mask_) != 0);
}

}  // namespace zor::sim
