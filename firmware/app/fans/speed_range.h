// The scale of the values that a fan interface takes. It may run either way: a larger code is
// faster, a longer period slower.
#pragma once

#include <algorithm>
#include <cstdint>

namespace zor {

inline constexpr int kFullSpeedCode = 15;

class FanSpeedRange {
 public:
  constexpr FanSpeedRange(float full_speed, float zero_speed)
      : fullSpeedValue(full_speed), zeroSpeedValue(zero_speed) {}

  constexpr float GetFullSpeedValue() const { return fullSpeedValue; }
  constexpr float GetZeroSpeedValue() const { return zeroSpeedValue; }
  constexpr float GetMaxValue() const { return std::max(fullSpeedValue, zeroSpeedValue); }
  constexpr float GetMinValue() const { return std::min(fullSpeedValue, zeroSpeedValue); }
  constexpr bool Contains(float value) const {
    return value >= GetMinValue() && value <= GetMaxValue();
  }
  constexpr bool IsAscending() const { return fullSpeedValue < zeroSpeedValue; }

  // The value for a share of full speed: of 100, of kFullSpeedCode, or of 1.
  constexpr float PercentToValue(int percent) const { return Share(percent, 100); }
  constexpr float CodeToValue(int code) const { return Share(code, kFullSpeedCode); }
  constexpr uint32_t FractionToValue(float fraction) const {
    return static_cast<uint32_t>(std::max(0.0f, Share(fraction, 1)));
  }

 private:
  constexpr float Share(float part, float whole) const {
    return zeroSpeedValue + (fullSpeedValue - zeroSpeedValue) * part / whole;
  }

  float fullSpeedValue;
  float zeroSpeedValue;
};

// The height at `x` of the line through two points.
constexpr float Interpolate(float x0, float y0, float x1, float y1, float x) {
  return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

}  // namespace zor
