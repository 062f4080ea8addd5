/*
 * Fires sync and decide pulses in turn, each firing setting the timer for the next.
 */
#include "sim/frame/video_references.h"

namespace zor::sim {

FrameClock::FrameClock(Scheduler& scheduler, int frames_per_second, Time phase)
    : rate_(frames_per_second), phase_(phase), timer_(scheduler, [this] { Fire(); }) {
  timer_.StartAt(phase_);
}

void FrameClock::Fire() {
  const Pulse pulse = pulses_++ % 2 == 0 ? Pulse::kSync : Pulse::kDecide;
  // Reckoned from phase_, not from the last pulse, so rounding never adds up. After the first sync
  // pulses_ is 1, and 1 / 2 = 0 keeps the same frame.
  const Time frame_start = phase_ + Time(1s) * (pulses_ / 2) / rate_;
  timer_.StartAt(pulse == Pulse::kSync ? frame_start + kDecideDelay : frame_start);
  for (const auto& listener : listeners_) listener(pulse);
}

}  // namespace zor::sim
