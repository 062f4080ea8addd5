/*
 * Simulates a fan's rotor and the register words that report it. Turn moves the speed towards what
 * the speed value asks for, and the word methods turn the present state into counts in the format
 * of the fan's kind.
 */
#include "sim/frame/fan.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "sim/core/error.h"

namespace zor::sim {
namespace {

using enum FanKind::Tachometer;

constexpr double kRpmOfOneCount = 3906250;

constexpr FanKind kKinds[] = {
    {"4wire", 3, 3, kShortCount, kRpmOfOneCount, 3200, 12000, 1137, 1, true, false},
    {"bx", 3, 4, kShortCount, kRpmOfOneCount / 8, 900, 6000, 1364, 1, true, true},
    {"2wire", 3, 1, kRunning, 0, 1500, 5000, 1137, 1, true, false},
    {"std", 3, 0, kLongCount, kRpmOfOneCount, 1500, 5000, 1137, 1, false, false},
    {"old-2wire", 1, 0, kRunning, 0, 1500, 5000, 0, 15, true, false},
    {"old-std", 0, 0, kLongCount, kRpmOfOneCount, 1500, 5000, 0, 15, false, false},
};

constexpr std::chrono::duration<double> kInertia = 1s;

}  // namespace

const FanKind& FanKindNamed(std::string_view name) {
  std::string known;
  for (const FanKind& kind : kKinds) {
    if (kind.name == name) return kind;
    known += " " + std::string(kind.name);
  }
  throw Error("the kinds of fan are:" + known);
}

void Fan::Turn(std::optional<uint32_t> value, Time duration) {
  // For 4wire a smaller value is faster: 569 gives -568 / -1136 = 0.5, so 7600 RPM. The kind's
  // limits are doubles, so the unsigned value cannot wrap in the subtraction.
  const double share =
      value ? (*value - kind_->slowest_value) / (kind_->fastest_value - kind_->slowest_value) : 1;
  const double wanted =
      std::lerp(kind_->slowest_rpm, kind_->fastest_rpm, std::clamp(share, 0.0, 1.0));
  // The exponential makes the result independent of how the time is cut into steps. A jam stops
  // the rotor at once.
  rpm_ = jammed ? 0 : std::lerp(wanted, rpm_, std::exp(-duration / kInertia));
}

uint32_t Fan::TachometerWord(uint32_t mode) const {
  constexpr int kCodeShift = 12;
  if (mode != kind_->interface_mode) return kNoAnswer;
  const uint32_t code = kind_->code << kCodeShift;
  // The low bit is set at standstill, which means exactly 0: a fan that has not turned yet or is
  // jammed.
  if (kind_->tachometer == kRunning) return code | (rpm_ == 0);
  // The counter saturates when the rotor is slow or stands.
  const double most = kind_->tachometer == kLongCount ? 0xfff : 0x7ff;
  // At 12000 RPM a 4wire fan counts 3906250 / 12000, rounded to 326. The floor of 1 RPM avoids a
  // division by zero.
  return code | std::lround(std::min(kind_->rpm_of_one_count / std::max(rpm_, 1.0), most));
}

uint32_t Fan::SecondTachometerWord(uint32_t mode) const {
  return kind_->has_second_rotor ? TachometerWord(mode) : kNoAnswer;
}

uint32_t Fan::TemperatureWord(uint32_t mode) const {
  constexpr double kMillivoltsAtZero = 1853;
  constexpr double kMillivoltsPerDegree = -11.8;
  constexpr double kCountsPerMillivolt = 1023.0 / 3300;
  if (mode != kind_->interface_mode || !kind_->has_sensor) return kNoAnswer;
  // The middle of the degree, so that a reader who truncates gets it back.
  const double degrees = air_temperature + (air_temperature < 0 ? -0.5 : 0.5);
  return std::lround((kMillivoltsAtZero + kMillivoltsPerDegree * degrees) * kCountsPerMillivolt);
}

}  // namespace zor::sim
