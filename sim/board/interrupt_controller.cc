/*
 * Shows the firmware the pending and mask words, and updates the processor's interrupt line after
 * a mask write or a reset. Writes to the pending words change nothing: those bits move through
 * SetLevel() and Reset().
 */
#include "sim/board/interrupt_controller.h"

namespace zor::sim {
namespace {

constexpr uint32_t kRegisters = 0x10c00;
enum Register : uint32_t {
  kPendingHigh = 0x08,
  kPendingLow = 0x0c,
  kMaskHigh = 0x1c,
  kMaskLow = 0x20,
  kEnd = 0x24,
};

}  // namespace

InterruptController::InterruptController(Controller& controller)
    : processor_(controller.processor()) {
  controller.internal().Map(kRegisters, kEnd, *this);
}

// A source still asserted at reset shows up again only when its device next calls SetLevel().
void InterruptController::Reset() {
  pending_ = mask_ = 0;
  DriveLine();
}

uint32_t InterruptController::Read(uint32_t offset, unsigned) {
  switch (offset) {
    case kPendingHigh:
      return static_cast<uint32_t>(pending_ >> 32);
    case kPendingLow:
      return static_cast<uint32_t>(pending_);
    case kMaskHigh:
      return static_cast<uint32_t>(mask_ >> 32);
    case kMaskLow:
      return static_cast<uint32_t>(mask_);
    default:
      return 0;
  }
}

void InterruptController::Write(uint32_t offset, unsigned, uint32_t value) {
  if (offset == kMaskHigh) mask_ = uint64_t{value} << 32 | static_cast<uint32_t>(mask_);
  // The two shifts clear the low half and keep the high one.
  if (offset == kMaskLow) mask_ = mask_ >> 32 << 32 | value;
  DriveLine();
}

}  // namespace zor::sim
