/*
 * Holds each port's registers and tells listeners when a write changes the driven levels, by
 * comparing outputs() before and after. ParallelPorts maps its four ports one after another into
 * the controller's internal space.
 */
#include "sim/board/parallel_ports.h"

namespace zor::sim {
namespace {

constexpr uint32_t kPortARegisters = 0x10d00;
constexpr uint32_t kPortSpacing = 0x20;
constexpr uint32_t kDirection = 0x00;
constexpr uint32_t kData = 0x10;

}  // namespace

void ParallelPort::OnOutputChange(uint32_t pins, std::function<void(uint32_t, uint32_t)> listener) {
  listeners_.push_back({pins, std::move(listener)});
}

// Making all pins inputs goes through Write(), so that listeners hear pins driven low go high. The
// latch is cleared afterwards, when it no longer shows; cleared first, it would change outputs()
// unannounced.
void ParallelPort::Reset() {
  Write(kDirection, 4, 0);
  latch_ = 0;
  modes_ = {};
}

uint32_t ParallelPort::Read(uint32_t offset, unsigned) {
  if (offset == kData) {
    const uint32_t driven = direction_ & ~always_input_;
    return (latch_ & driven) | (inputs_ & ~driven);
  }
  // Offsets 4, 8 and 0xc are modes_[0] to modes_[2].
  return offset < 4 ? direction_ : modes_.at(offset / 4 - 1);
}

void ParallelPort::Write(uint32_t offset, unsigned, uint32_t value) {
  const uint32_t before = outputs();
  (offset == kData ? latch_ : offset < 4 ? direction_ : modes_.at(offset / 4 - 1)) = value;
  const uint32_t levels = outputs();
  for (const Listener& listener : listeners_) {
    if (listener.pins & (levels ^ before)) listener.notify(levels, levels ^ before);
  }
}

ParallelPorts::ParallelPorts(Controller& controller) {
  uint32_t registers = kPortARegisters;
  for (ParallelPort* port : {&a, &b, &c, &d}) {
    controller.internal().Map(registers, kData + 4, *port);
    registers += kPortSpacing;
  }
}

void ParallelPorts::Reset() {
  for (ParallelPort* port : {&a, &b, &c, &d}) port->Reset();
}

}  // namespace zor::sim
