#pragma once

#include <chrono>
#include <cstdint>

#include "base/numbers.h"

namespace zor {

// A recurring deadline on the wrapping millisecond clock, for loops that poll. It keeps its phase,
// and periods that were missed are not made up.
class PeriodicDeadline {
 public:
  constexpr PeriodicDeadline(uint32_t now, std::chrono::milliseconds first,
                             std::chrono::milliseconds period)
      : deadline_(now + static_cast<uint32_t>(first.count())),
        period_(static_cast<uint32_t>(period.count())) {}

  // True once for each time that `now` has passed the deadline.
  constexpr bool Due(uint32_t now) {
    if (WrappingDifference(deadline_, now) >= 0) return false;
    deadline_ += ((now - deadline_) / period_ + 1) * period_;
    return true;
  }

 private:
  uint32_t deadline_;
  uint32_t period_;
};

}  // namespace zor
