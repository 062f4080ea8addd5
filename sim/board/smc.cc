/*
 * Moves console bytes through two descriptor rings, with Service as the one place that starts
 * work. Writes to the mode register or the rings, new input and the end of each transfer all lead
 * to it, and it starts whichever timer is idle and has something to do. The Finish methods then
 * move the data, advance the ring and call it again.
 */
#include "sim/board/smc.h"

#include <utility>

namespace zor::sim {
namespace {

constexpr uint32_t kSubBlock = 8;
constexpr int kGenerator = 7;
constexpr uint32_t kParameterPointer = 0x87fc;
constexpr uint32_t kMode = 0x11a82;
constexpr uint32_t kReceiverEnabled = 1;
constexpr uint32_t kTransmitterEnabled = 2;

constexpr uint32_t kDescriptorSize = 8;
constexpr uint32_t kLongestRing = 16 * kDescriptorSize;
constexpr uint32_t kOwnedByChannel = 0x8000;
constexpr uint32_t kWrap = 0x2000;
constexpr uint32_t kFramingError = 0x10;

// A byte is ten bits of 16 clocks each, 160 clocks in all.
constexpr int kClocksPerByte = 10 * 16;

}  // namespace

Smc::Smc(Controller& controller)
    : internal_(controller.internal()),
      cpm_(controller.device<Cpm>()),
      port_(controller.serial("console")),
      transmit_done_(controller.scheduler(), [this] { FinishTransmit(); }),
      receive_done_(controller.scheduler(), [this] { FinishReceive(); }) {
  cpm_.OnCommand(kSubBlock, [this](uint32_t) { Initialise(); });
  internal_.Watch(kMode, 2, [this](uint32_t) { Service(); });
  port_.OnInput([this] { Service(); });
}

void Smc::PowerOff() {
  initialised_ = false;
  transmit_done_.Cancel();
  receive_done_.Cancel();
  port_.DropInput();
}

void Smc::Initialise() {
  // The parameter block's place is itself read from internal memory; the two ring starts are its
  // first halfwords.
  const uint32_t parameters = internal_.Peek(kParameterPointer, 2);
  receiving_ = receive_ring_ = internal_.Peek(parameters, 2);
  transmitting_ = transmit_ring_ = internal_.Peek(parameters + 2, 2);
  // The receive ring is watched too, since waiting input can move on only when the firmware frees
  // a descriptor.
  for (const uint32_t ring : {receive_ring_, transmit_ring_}) {
    internal_.Watch(ring, kLongestRing, [this](uint32_t) { Service(); });
  }
  initialised_ = true;
}

bool Smc::Enabled(uint32_t bit) const { return initialised_ && (internal_.Peek(kMode, 2) & bit); }
bool Smc::Owns(uint32_t descriptor) const {
  return internal_.Peek(descriptor, 2) & kOwnedByChannel;
}

std::span<uint8_t> Smc::Buffer(uint32_t descriptor, uint32_t size) const {
  // The remainder keeps the start within internal memory. For a block mapped at a multiple of its
  // size, it is the address's offset in the block.
  return internal_.Bytes(internal_.Peek(descriptor + 4, 4) % internal_.size(), size);
}

// Hands the descriptor back to the firmware and returns the next one of its ring.
uint32_t Smc::Close(uint32_t descriptor, uint32_t ring, uint32_t errors) {
  const uint32_t status = internal_.Peek(descriptor, 2);
  internal_.Poke(descriptor, 2, (status & ~kOwnedByChannel) | errors);
  return status & kWrap ? ring : descriptor + kDescriptorSize;
}

void Smc::Service() {
  const uint32_t clock = cpm_.BaudClock(kGenerator);
  if (clock == 0) return;
  const Time byte_time = LineTime(kClocksPerByte, clock);
  if (Enabled(kTransmitterEnabled) && !transmit_done_.running() && Owns(transmitting_)) {
    // The length field is read here for the time and again in FinishTransmit for the data.
    transmit_done_.StartAfter(byte_time * internal_.Peek(transmitting_ + 2, 2));
  }
  if (Enabled(kReceiverEnabled) && !receive_done_.running() && port_.has_input() &&
      Owns(receiving_)) {
    receive_done_.StartAfter(byte_time);
  }
}

void Smc::FinishTransmit() {
  port_.Transmit(Buffer(transmitting_, internal_.Peek(transmitting_ + 2, 2)));
  transmitting_ = Close(transmitting_, transmit_ring_, 0);
  Service();
}

void Smc::FinishReceive() {
  for (uint8_t& byte : Buffer(receiving_, 1)) byte = port_.TakeInput();
  internal_.Poke(receiving_ + 2, 2, 1);
  // The exchange clears the request as it reads it, so one call of SpoilNextByte marks a single
  // byte.
  receiving_ =
      Close(receiving_, receive_ring_, std::exchange(spoil_next_, false) ? kFramingError : 0);
  Service();
}

}  // namespace zor::sim
