/*
 * Computes a fan's speed value from the margin and the integrator kept in the caller's record. The
 * algorithm itself holds only the gains, so one object can serve many fans.
 */
#include "app/fans/control_algorithm.h"

#include <algorithm>

#include "kernel/console.h"

namespace zor {

void CFanControlAlgorithm::Init(uint32_t) {
  kp = {-0.004f, 2.0f};
  ki = {-0.05f, 1.0f};
}

std::optional<float> CFanControlAlgorithm::Step(FanControlRecord& record, uint32_t seconds) const {
  const uint32_t gains = record.gainIndex;
  if (gains >= kp.size()) return std::nullopt;

  const float proportional = kp[gains] * record.error;
  // With 0 seconds the integrator stands still, but the proportional part still follows the
  // margin.
  record.integral += record.error * static_cast<float>(seconds);
  const float wanted = proportional + ki[gains] * record.integral;
  const float value = std::clamp(wanted, record.lowerLimit, record.upperLimit);
  // The sum leaves the integrator a little beyond the limit, so that the output rests there.
  if (value != wanted) record.integral = (proportional + value) / ki[gains];
  record.lastError = record.error;
  return value;
}

std::optional<float> CFanControlAlgorithm::StepTraced(FanControlRecord& record,
                                                      uint32_t seconds) const {
  const std::optional<float> value = Step(record, seconds);
  if (value) {
    printf("%d, %d, %d, ", static_cast<int>(record.error), static_cast<int>(record.integral),
           static_cast<int>(*value));
  }
  return value;
}

float CFanControlAlgorithm::GetIntegralGain(uint32_t gain_index) const {
  return gain_index < ki.size() ? ki[gain_index] : 0;
}

}  // namespace zor
