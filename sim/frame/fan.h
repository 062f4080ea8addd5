// One fan of the frame, as the FPGA's fan interface sees it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "sim/core/scheduler.h"

namespace zor::sim {

struct FanKind {
  enum class Tachometer { kLongCount, kShortCount, kRunning };

  std::string_view name;
  uint32_t interface_mode;  // The only one in which it answers.
  uint32_t code;            // By which it names its kind in mode 3.
  Tachometer tachometer;
  double rpm_of_one_count;
  double slowest_rpm;
  double fastest_rpm;
  // The speed values that give those two.
  double slowest_value;
  double fastest_value;
  bool has_sensor;
  bool has_second_rotor;
};

// Throws Error for an unknown name.
const FanKind& FanKindNamed(std::string_view name);

class Fan {
 public:
  // It starts from standstill.
  explicit Fan(const FanKind& kind) : kind_(&kind) {}

  // Lets the rotor follow the speed value for some time. Without a value it runs flat out.
  void Turn(std::optional<uint32_t> value, Time duration);

  // The register words, for the interface mode that the FPGA is set to.
  uint32_t TachometerWord(uint32_t mode) const;
  uint32_t SecondTachometerWord(uint32_t mode) const;
  uint32_t TemperatureWord(uint32_t mode) const;
  static constexpr uint32_t kNoAnswer = 0x8000;

  double rpm() const { return rpm_; }
  // 1 at full speed.
  double airflow() const { return rpm_ / kind_->fastest_rpm; }

  bool jammed = false;
  int air_temperature = 25;

 private:
  const FanKind* kind_;
  double rpm_ = 0;
};

}  // namespace zor::sim
