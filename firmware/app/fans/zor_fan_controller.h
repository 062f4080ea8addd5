// The ten fans of a ZOR frame, in two rows of five that each cool half of the cards.
//
// No lock is taken. The main loop does the work, the menu changes the settings, and a display may
// catch a record half updated. The operations are spread by subject over zor_fan_controller.cc
// (registers and settings), fan_monitor.cc and fan_displays.cc.
#pragma once

#include <array>
#include <cstdint>

#include "app/fans/fan_controller.h"
#include "app/fans/fan_types.h"
#include "app/fans/speed_range.h"
#include "board/fpga/registers.h"

namespace zor {

class CZORRouter;

inline constexpr uint32_t kFanCount = 10;
inline constexpr uint32_t kFansPerRow = 5;

// The numbers are stored.
enum class FanMode : uint8_t { kFixed = 1, kActive = 2 };

class CZORFanController final : public CFanController {
 public:
  // Loads the settings and starts the loop. The router supplies the cards' temperatures.
  void Init(CZORRouter* r);

  // How far below its own limit the loop keeps the hottest card, in degrees.
  uint8_t GetTolerance() const { return tolerance; }

  // Edits, which wait for ApplyPending. `speed` runs from 1 to 16. Each returns 0.
  int SetPendingFixedSpeed(uint8_t speed);
  int SetPendingActiveMode();
  int SetPendingTolerance(uint8_t degrees);
  // Puts the edits in force and stores them; before Init it does nothing. Returns 0, or -1 if
  // the NV store refused a record.
  int ApplyPending();

  // Gives every fan the speed code 0 to 15, until the next step.
  void SetAllFixedSpeeds(int code);

  void ShowFanMode() const;
  void ShowCardTemperatures() const;

  // The row, 0 or 1; -1 when there is no such fan.
  static int FanRow(uint32_t fan);
  // The card positions directly in front of a fan. Returns false when there is no such fan.
  static bool GetCardBank(uint32_t fan, uint32_t* starting_pos, uint32_t* num_elements);

  float GetFanSpeed(uint32_t fan) const override;
  float GetFanAuxSpeed(uint32_t fan) const override;
  int GetFanTemperature(uint32_t fan) const override;
  bool IsFanPresent(uint32_t fan) const override { return fan < kFanCount && fans[fan].present; }
  void ShowFanSpeeds() const override;
  void ShowFanTemperatures() const override;
  bool AnyFanInError() const override;
  bool IsActiveMode() const override { return mode == FanMode::kActive; }
  bool AllFansSupportActiveControl() const override;

 private:
  static constexpr int kCardsPerRow = 32;
  static constexpr int kCooledCards = 2 * kCardsPerRow;

  // The values of a fan's interface-mode register.
  enum InterfaceMode : uint32_t {
    kStandardInterface = 0,
    kTq2Interface = 1,
    kAdvancedInterface = 3
  };
  enum class Protocol : uint8_t { kNone, kOriginalStandard, kOriginalTq2, kAdvanced };
  // Bits, so that those of two tachometers combine.
  enum Status : uint8_t { kInRange = 0, kOutOfRange = 1, kUnknown = 2 };

  // Times are of tb_msec64, and 0 is none.
  struct Fan : FanControlRecord {
    uint8_t speedStatus = kUnknown;
    uint8_t temperatureStatus = kUnknown;
    bool present = false;
    const CFanType* type = nullptr;  // Null, as is the range, when no fan answers.
    const FanSpeedRange* range = nullptr;
    Protocol protocol = Protocol::kNone;
    // A "since" is set while the last trap said that all is well; a fault counts after a deadline.
    uint64_t presentSince = 0;
    uint64_t absentDeadline = 0;
    uint64_t speedOkSince = 0;
    uint64_t speedDeadline = 0;
    uint64_t tempOkSince = 0;
    uint64_t tempDeadline = 0;
    uint64_t fixedStepTimer = 0;
    uint32_t fixedSpeed = 0;  // Rises above the setting while the fan's row is too hot.
  };

  // What one pass of Monitor has found for all fans together.
  struct Findings {
    bool fan_missing = false;
    bool frame_too_hot = false;
  };

  static uint32_t ReadRegister(FpgaRegister table, uint32_t fan);
  static void WriteRegister(FpgaRegister table, uint32_t fan, uint32_t value);

  void SetFanSpeed(uint32_t fan, float value) override;
  void SetFanDefaultSpeed(uint32_t fan) override;
  FanControlRecord* GetFanRecord(uint32_t fan) override;
  void Monitor() override;
  void ApplyGroupErrors() override;
  void ResetFanControl(uint32_t fan) override;
  void CheckCardTemperatures() override;
  uint32_t GetStepInterval() const override { return 1000; }
  CFanControlAlgorithm* GetAlgorithm() override { return &controlAlgorithm; }
  uint32_t GetFanCount() const override { return kFanCount; }

  void LoadPresets();
  bool SetMode(FanMode new_mode, bool save);

  void Detect(uint32_t fan);
  void Measure(uint32_t fan);
  float BankMargin(uint32_t fan) const;
  void SuperviseAbsent(uint32_t fan, uint64_t now, Findings& findings);
  void SupervisePresent(uint32_t fan, uint64_t now, Findings& findings);
  void HoldFixedSpeed(uint32_t fan, uint64_t now);
  static void ProbeNextInterface(uint32_t fan);
  void ShowSpeedColumn(uint32_t fan, const CFanType& type) const;

  static constexpr CFanTypeStd typeStd{};
  static constexpr CFanType2Wire type2Wire{};
  static constexpr CFanType4Wire type4Wire{};
  static constexpr CFanTypeBX typeBX{};
  static constexpr FanSpeedRange codeRange{kFullSpeedCode, 0};
  static constexpr FanSpeedRange periodRange{1, 1137};
  static constexpr FanSpeedRange bxPeriodRange{1, 1364};

  CZORRouter* router = nullptr;
  CFanControlAlgorithm controlAlgorithm;
  std::array<Fan, kFanCount> fans;
  FanMode mode{};
  uint8_t fixedSpeed = 0;
  uint8_t tolerance = 0;
  float highestSpeed = 0;  // Of any fan in good order.
  bool probing_begun = false;
  FanMode pendingMode{};
  uint8_t pendingFixedSpeed = 0;
  uint8_t pendingTolerance = 0;
};

// The one fan controller. It may be asked before Init, and then knows no fans.
CZORFanController& GetFanController();

// Has the router initialise the fan controller. Call before the card-link task starts.
void ConnectFansToRouter();

}  // namespace zor
