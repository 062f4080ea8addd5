// The two video reference inputs of the frame, and the frame pulses that both controllers share.
// The pulses never stop: without a suitable input a reference runs free.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "sim/core/device.h"
#include "sim/core/scheduler.h"

namespace zor::sim {

// A reference of 25 or 30 frames a second. Each frame starts with its sync pulse, by which time
// the index has advanced, and has its decide pulse soon after, which leaves the rest of the frame
// for the packets to the cards.
class FrameClock : Pinned {
 public:
  enum class Pulse { kSync, kDecide };
  static constexpr Time kDecideDelay = 1ms;

  FrameClock(Scheduler& scheduler, int frames_per_second, Time phase);

  void OnPulse(std::function<void(Pulse)> listener) { listeners_.push_back(std::move(listener)); }

  // The frames since the rack was made, and the index that the FPGAs report.
  int64_t frames() const { return (pulses_ + 1) / 2; }
  int index() const { return frozen_index_.value_or(static_cast<int>(frames() % rate_)); }

  // The index stands still, or runs again; the pulses go on.
  void FreezeIndex(bool frozen) { frozen_index_ = frozen ? std::optional(index()) : std::nullopt; }

 private:
  void Fire();

  const int rate_;
  const Time phase_;
  Timer timer_;
  int64_t pulses_ = 0;
  std::optional<int> frozen_index_;
  std::vector<std::function<void(Pulse)>> listeners_;
};

class VideoReferences : public Device {
 public:
  // Codes of the standards that the FPGA detects.
  static constexpr int kPal = 0;
  static constexpr int kNtsc = 1;
  static constexpr int kLastSupportedStandard = 20;
  static constexpr int kLastStandard = 31;

  // The two phases keep the references' pulses from ever coinciding.
  explicit VideoReferences(Scheduler& scheduler)
      : ref50(scheduler, 25, 1300us), ref60(scheduler, 30, 2900us) {}

  // The standard on each input; nothing while it has no signal.
  std::array<std::optional<int>, 2> inputs = {kPal, kNtsc};
  FrameClock ref50;
  FrameClock ref60;
};

}  // namespace zor::sim
