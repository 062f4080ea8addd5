/*
 * Writes to the command register are dispatched to the handler registered for their sub-block, and
 * baud rates are computed from the generator registers whenever asked.
 */
#include "sim/board/cpm.h"

namespace zor::sim {
namespace {

constexpr uint32_t kCommand = 0x119c0;
constexpr uint32_t kCommandBusy = 0x10000;

constexpr uint32_t kGenerators1To4 = 0x119f0;
constexpr uint32_t kGenerators5To8 = 0x115f0;
constexpr uint32_t kGeneratorEnabled = 0x10000;
constexpr uint32_t kGeneratorInputHz = 25'000'000;

}  // namespace

Cpm::Cpm(Controller& controller) : internal_(controller.internal()) {
  internal_.Watch(kCommand, 4, [this](uint32_t) {
    const uint32_t command = internal_.Peek(kCommand, 4);
    if (!(command & kCommandBusy)) return;
    // Bits 21 to 25 name the sub-block: 0x02010000 is operation 0 for sub-block 0x10.
    const auto channel = channels_.find(command >> 21 & 0x1f);
    if (channel != channels_.end()) channel->second(command & 0xf);
    // Busy is cleared even when no handler is registered, so firmware that polls it does not wait
    // forever.
    internal_.Poke(kCommand, 4, command & ~kCommandBusy);
  });
}

void Cpm::OnCommand(uint32_t sub_block, std::function<void(uint32_t)> execute) {
  channels_[sub_block] = std::move(execute);
}

uint32_t Cpm::BaudClock(int generator) const {
  const uint32_t group = generator <= 4 ? kGenerators1To4 : kGenerators5To8;
  const uint32_t setting = internal_.Peek(group + (generator - 1) % 4 * 4, 4);
  if (!(setting & kGeneratorEnabled)) return 0;
  // The divisor field counts from zero: 0x10144 holds 162, so 25 MHz / 163 gives 153374 Hz, and
  // bit 0 would divide that by 16 more.
  return kGeneratorInputHz / ((setting >> 1 & 0xfff) + 1) / (setting & 1 ? 16 : 1);
}

}  // namespace zor::sim
