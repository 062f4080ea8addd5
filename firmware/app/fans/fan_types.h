// The kinds of fan: what each can report, and how its tachometer word becomes a speed.
#pragma once

#include <cstdint>

namespace zor {

inline constexpr float kUnknownFanSpeed = -1;
inline constexpr int kNoFanTemperature = -1000;

// In a tachometer or temperature word: nothing answers.
inline constexpr uint32_t kFanReadingAbsent = 0x8000;

class CFanType {
 public:
  const char* name() const { return traits_.name; }

  // The readings of a sound fan, in RPM and in degrees C.
  float GetMaxSpeed() const { return traits_.max_speed; }
  float GetMinSpeed() const { return traits_.min_speed; }
  int GetMinTemperature() const { return 0; }
  int GetMaxTemperature() const { return 50; }

  // In RPM, or kUnknownFanSpeed.
  float ToSpeed(uint32_t tachometer) const {
    return tachometer & kFanReadingAbsent ? kUnknownFanSpeed : Convert(tachometer);
  }

  bool IsSpeedMeasurable() const { return traits_.speed_measurable; }
  bool HasTemperatureSensor() const { return traits_.temperature_sensor; }
  bool HasAuxTach() const { return traits_.aux_tachometer; }
  bool SupportsActiveControl() const { return traits_.active_control; }

 protected:
  struct Traits {
    const char* name;
    float min_speed = 0;
    float max_speed = 0;
    bool speed_measurable = true;
    bool temperature_sensor = true;
    bool aux_tachometer = false;
    bool active_control = true;
  };

  explicit constexpr CFanType(const Traits& traits) : traits_(traits) {}
  ~CFanType() = default;

 private:
  virtual float Convert(uint32_t tachometer) const = 0;

  Traits traits_;
};

class CFanTypeStd final : public CFanType {
 public:
  constexpr CFanTypeStd()
      : CFanType({.name = "std",
                  .max_speed = 6000,
                  .temperature_sensor = false,
                  .active_control = false}) {}

 private:
  float Convert(uint32_t tachometer) const override;
};

// Tells only whether it turns.
class CFanType2Wire final : public CFanType {
 public:
  constexpr CFanType2Wire()
      : CFanType({.name = "2wire", .max_speed = 6000, .speed_measurable = false}) {}

 private:
  float Convert(uint32_t tachometer) const override;
};

class CFanType4Wire final : public CFanType {
 public:
  constexpr CFanType4Wire() : CFanType({.name = "4wire", .min_speed = 3000, .max_speed = 12500}) {}

 private:
  float Convert(uint32_t tachometer) const override;
};

// Has two rotors.
class CFanTypeBX final : public CFanType {
 public:
  constexpr CFanTypeBX()
      : CFanType({.name = "BX", .min_speed = 800, .max_speed = 6300, .aux_tachometer = true}) {}

 private:
  float Convert(uint32_t tachometer) const override;
};

// To the nearest whole RPM.
constexpr int RoundSpeed(float speed) {
  return static_cast<int>(speed < 0 ? speed - 0.5 : speed + 0.5);
}

}  // namespace zor
