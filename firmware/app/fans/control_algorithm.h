// The proportional-integral rule that turns a temperature margin into a fan's speed value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace zor {

// The gain pairs. A wider margin must lower a speed code, but lengthen a period.
inline constexpr uint32_t kCodeGains = 0;
inline constexpr uint32_t kPeriodGains = 1;

struct FanControlRecord {
  float error = 0;  // The margin in degrees; negative when too hot.
  float lastError = 0;
  float integral = 1;
  float upperLimit = 0;
  float lowerLimit = 0;
  bool errorFlag = true;  // The fan is held at full speed.
  uint32_t gainIndex = kPeriodGains;
};

class CFanControlAlgorithm {
 public:
  // Sets the gains, which suit any interval.
  void Init(uint32_t interval_ms);

  // Advances `record` by `seconds` and returns the speed value; nothing for an unknown gain pair.
  std::optional<float> Step(FanControlRecord& record, uint32_t seconds) const;
  // The same, and prints margin, integrator and value.
  std::optional<float> StepTraced(FanControlRecord& record, uint32_t seconds) const;

  // 0 for an unknown gain pair.
  float GetIntegralGain(uint32_t gain_index) const;

 private:
  std::array<float, 2> kp{};
  std::array<float, 2> ki{};
};

}  // namespace zor
