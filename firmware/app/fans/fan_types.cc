/*
 * Turns tachometer words into speeds, by one rule for each kind of fan. ToSpeed has already dealt
 * with an absent reading, so the conversions see only words from a fan that answers, and 0 means
 * stopped or not measurable.
 */
#include "app/fans/fan_types.h"

namespace zor {
namespace {

// The FPGA times half a revolution in counts of 7.68 us.
double SpeedOfShortCount(uint32_t tachometer) {
  constexpr uint32_t kCountMask = 0x7ff;
  constexpr double kMicrosecondsPerCount = 7.68;
  const uint32_t count = tachometer & kCountMask;
  // 1000 counts are 7.68 ms for half a revolution, which is 3906.25 RPM. A count of 0 must not
  // reach the division.
  return count == 0 ? 0 : 1.0 / (2 * (count * kMicrosecondsPerCount)) * 60.0 * 1000000.0;
}

}  // namespace

float CFanTypeStd::Convert(uint32_t tachometer) const {
  constexpr uint32_t kCountMask = 0xfff;
  constexpr uint32_t kLeastCount = 2;
  constexpr uint32_t kGreatestCount = 3839;
  constexpr uint32_t kSpeedOfOneCount = 60'000'000'000 / 15360;
  const uint32_t count = tachometer & kCountMask;
  // This also keeps 0 out of the division below.
  if (count < kLeastCount || count > kGreatestCount) return 0;
  const uint32_t whole_speed = kSpeedOfOneCount / count;  // In whole revolutions a minute.
  return static_cast<float>(whole_speed);
}

float CFanType2Wire::Convert(uint32_t tachometer) const {
  constexpr uint32_t kStopped = 0x1;
  constexpr float kNominalSpeed = 5000;
  return tachometer & kStopped ? 0 : kNominalSpeed;
}

float CFanType4Wire::Convert(uint32_t tachometer) const {
  constexpr int kSpeedOfSaturatedCount = 1908;
  const auto speed = static_cast<float>(SpeedOfShortCount(tachometer));
  // The full count, 2047, works out at 1908 RPM and is taken as standstill; 2046 already gives
  // 1909.
  return RoundSpeed(speed) == kSpeedOfSaturatedCount ? 0 : speed;
}

float CFanTypeBX::Convert(uint32_t tachometer) const {
  constexpr double kGearing = 0.125;
  return static_cast<float>(SpeedOfShortCount(tachometer) * kGearing);
}

}  // namespace zor
