// The fans' console displays.
#include "app/fans/zor_fan_controller.h"
#include "base/numbers.h"
#include "kernel/console.h"
#include "router/model/zor_router.h"

namespace zor {

void CZORFanController::ShowFanSpeeds() const {
  constexpr const char* kProtocolNames[] = {"Unknown", "Original Standard", "Original TQ2",
                                            "Advanced"};
  printf("Maximum Fan speed reported is %d\n", RoundSpeed(highestSpeed));
  puts("Fan   Speed(RPM)          Type          Protocol");
  for (uint32_t fan = 0; fan < kFanCount; ++fan) {
    printf(" %02d    ", static_cast<int>(fan + 1));
    // The type is null when the last detection recognised no fan here, so it must be tested before
    // anything is asked of it.
    const CFanType* type = fans[fan].type;
    if (type == nullptr || !fans[fan].present) {
      printf("%-19s%-10sUnknown\n", "missing", "None");
      continue;
    }
    ShowSpeedColumn(fan, *type);
    // The protocol's value is the index, so the names must stay in the order of the enumeration.
    printf("%-10s%s\n", type->name(), kProtocolNames[ToUnderlying(fans[fan].protocol)]);
  }
}

void CZORFanController::ShowSpeedColumn(uint32_t fan, const CFanType& type) const {
  const int speed = RoundSpeed(GetFanSpeed(fan));
  // For a fan with two tachometers the status combines both, so one bad rotor marks the whole
  // reading as an error.
  const bool good = fans[fan].speedStatus == kInRange;
  // Such a fan's speed is only a nominal figure, so the table says whether it turns and gives no
  // number.
  if (!type.IsSpeedMeasurable()) {
    printf("%s%12s", speed != 0 ? "running" : "stopped", " ");
  } else if (type.HasAuxTach()) {
    printf(good ? "%6d,%6d%7s" : "Err(%5d,%5d)%2s", speed, RoundSpeed(GetFanAuxSpeed(fan)), " ");
  } else {
    // Both forms fill 19 characters, 6 + 13 or 4 + 6 + 1 + 8, like the row of a missing fan, which
    // keeps the type column aligned.
    printf(good ? "%6d%13s" : "Err(%6d)%8s", speed, " ");
  }
}

void CZORFanController::ShowFanTemperatures() const {
  puts("Fan   Deg C");
  for (uint32_t fan = 0; fan < kFanCount; ++fan) {
    const int number = fan + 1;
    const CFanType* type = fans[fan].type;
    if (type == nullptr || !fans[fan].present) {
      printf(" %02d    %s\n", number, "missing");
    } else if (type->HasTemperatureSensor()) {
      printf(" %02d    %02d\n", number, GetFanTemperature(fan));
    } else {
      printf(" %02d    %s\n", number, "Unknown");
    }
  }
}

void CZORFanController::ShowFanMode() const {
  constexpr std::string_view kRule = " ------------------------------------------------ ";
  puts(kRule);
  printf("Current Fan Mode: ");
  if (mode == FanMode::kFixed) {
    // The setting is stored from 0 and shown from 1: a stored 3 appears as 4.
    printf("Software Controlled - fixed speed %d\n", fixedSpeed + 1);
  } else {
    puts(IsActiveMode() ? "Software Controlled - active control mode" : "Unknown");
  }
  printf("All fans support active control = %s\n", AllFansSupportActiveControl() ? "yes" : "no");
  printf("Current Tolerance Temperature = %d\n", tolerance);
  puts(kRule);
}

void CZORFanController::ShowCardTemperatures() const {
  puts("Card\t\tMax(Deg C)\t\tLive(Deg C)");
  // Without a router only the heading appears.
  if (router == nullptr) return;
  const int frame = router->GetLocalFrame();
  for (int position = 0; position < kCooledCards; ++position) {
    // The monitor's marker for a card in trouble, 250, is printed here as if it were a
    // temperature.
    printf("(%2d)\t\t   %d\t\t         %d\n", position + 1,
           router->GetTemperatureMax(frame, position), router->GetTemperature(frame, position));
  }
}

}  // namespace zor
