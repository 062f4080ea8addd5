// The fan control loop, apart from any one frame: once a second it has the fans measured and, in
// active mode, runs the algorithm for each. Fans count from 0, except in traces and on the console.
#pragma once

#include <cstdint>

#include "app/fans/control_algorithm.h"

namespace zor {

class CFanController {
 public:
  // Call once a second. Does nothing before Init, and leaves the fans alone in standby. Returns 0.
  int ControlStep();

  // Chooses the fan, counted from 1, whose control is printed at every step; 0 for none. A number
  // beyond the last fan is ignored.
  void SetTraceFan(uint32_t number);
  uint8_t GetTraceFan() const { return static_cast<uint8_t>(traceFan); }
  void SetTraceOption(uint8_t option) { traceOption = option; }

  void SetAllDefaultSpeeds();
  void SetAllFanSpeeds(uint32_t value);

  // In RPM; kUnknownFanSpeed without a fan or without that tachometer.
  virtual float GetFanSpeed(uint32_t fan) const = 0;
  virtual float GetFanAuxSpeed(uint32_t fan) const = 0;
  // In degrees C; kNoFanTemperature without a sensor.
  virtual int GetFanTemperature(uint32_t fan) const = 0;
  virtual bool IsFanPresent(uint32_t fan) const = 0;

  // Console tables.
  virtual void ShowFanSpeeds() const {}
  virtual void ShowFanTemperatures() const {}

  virtual bool AnyFanInError() const = 0;
  virtual bool IsActiveMode() const = 0;
  virtual bool AllFansSupportActiveControl() const = 0;

 protected:
  ~CFanController() = default;

  // Starts the loop. The derived controller calls it once it is ready for a step.
  void Init();
  bool IsInitialised() const { return initialised; }
  bool IsTraced(uint32_t fan) const { return fan + 1 == traceFan; }

  virtual void SetFanSpeed(uint32_t fan, float value) = 0;
  virtual void SetFanDefaultSpeed(uint32_t fan) = 0;
  // Null when there is no such fan.
  virtual FanControlRecord* GetFanRecord(uint32_t fan) = 0;
  // Refreshes every record, and raises and clears the fans' traps and alarms.
  virtual void Monitor() = 0;
  // Puts the fans that must stand in for a failed one in error too.
  virtual void ApplyGroupErrors() = 0;
  // Sets the record so that the next step gives full speed.
  virtual void ResetFanControl(uint32_t fan) = 0;
  virtual void CheckCardTemperatures() = 0;
  virtual uint32_t GetStepInterval() const = 0;  // In ms.
  virtual CFanControlAlgorithm* GetAlgorithm() = 0;
  virtual uint32_t GetFanCount() const = 0;

 private:
  void StandBy();
  void ControlFan(uint32_t fan, uint32_t seconds);

  CFanControlAlgorithm* algorithm = nullptr;
  uint32_t fanCount = 0;
  bool initialised = false;
  uint32_t lastStepMs = 0;  // 0 when the last step did not drive the fans.
  uint32_t traceFan = 0;
  uint8_t traceOption = 0;
};

}  // namespace zor
