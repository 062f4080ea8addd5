/*
 * Runs the frame's ten fans and the cards that they cool. A timer calls Step every 250 ms, which
 * turns the fans by the speed values of the controller in charge and then warms the heated cards
 * according to the airflow of their row. Each controller's FPGA gets read hooks that fetch
 * tachometer and temperature words from the same fans. Console commands work on this shared state,
 * so a fan that is stopped, pulled or fitted shows up at the next read or step.
 */
#include "sim/frame/fan_tray.h"

#include <algorithm>
#include <cmath>

#include "sim/board/fpga.h"
#include "sim/core/error.h"
#include "sim/frame/backplane.h"

namespace zor::sim {
namespace {

// The FPGA's registers; all but the last two are tables with a word for each fan.
constexpr uint32_t kTachometers = 0x4c0;
constexpr uint32_t kTemperatures = 0x500;
constexpr uint32_t kSpeedValues = 0x540;
constexpr uint32_t kInterfaceModes = 0x5c0;
constexpr uint32_t kSecondTachometers = 0x600;
constexpr uint32_t kSoftwareControl = 0x584;
constexpr uint32_t kControlOut = 0xc70;

constexpr int kFansPerRow = 5;
constexpr int kSlotsPerRow = 32;
constexpr std::string_view kUsualKind = "4wire";

constexpr Time kStep = 250ms;
constexpr std::chrono::duration<double> kCardWarmUp = 10s;
constexpr double kRoomTemperature = 25;
// It also keeps the division in Step away from zero.
constexpr double kDraught = 0.1;  // The airflow that is left without any fan.

// The second row is wired from its far end.
uint32_t RegisterOf(uint32_t table, int fan) {
  // With ten fans, index 5 uses word 9 and index 9 uses word 5, so the first tachometer of the
  // second row is at 0x4c0 + 36 = 0x4e4.
  return table + 4 * (fan < kFansPerRow ? fan : FanTray::kFans - 1 - fan % kFansPerRow);
}

}  // namespace

FanTray::FanTray(Rack& rack) : rack_(rack), step_(rack.scheduler(), [this] { Step(); }) {
  fans_.fill(Fan(FanKindNamed(kUsualKind)));
  for (const auto& controller : rack.controllers()) Wire(controller->device<Fpga>());
  AddCommands(rack.commands());
  step_.StartAfter(kStep);
}

void FanTray::Wire(Fpga& fpga) {
  constexpr std::pair<uint32_t, uint32_t (Fan::*)(uint32_t) const> kReadings[] = {
      {kTachometers, &Fan::TachometerWord},
      {kSecondTachometers, &Fan::SecondTachometerWord},
      {kTemperatures, &Fan::TemperatureWord},
  };
  for (int index = 0; index < kFans; ++index) {
    for (const auto& [table, reading] : kReadings) {
      // The hook refers to the place and not to the fan in it, so it stays right when a fan is
      // pulled or replaced. The mode comes from the FPGA being read, so controllers in different
      // modes get different words.
      fpga.OnRead(RegisterOf(table, index), [&fpga, &fan = fans_[index], index, word = reading] {
        const uint32_t mode = fpga.Register(RegisterOf(kInterfaceModes, index));
        return fan ? (*fan.*word)(mode) : Fan::kNoAnswer;
      });
    }
  }
}

void FanTray::AddCommands(CommandTable& commands) {
  commands.Add("fan N stop|run|pull|fit [KIND]",
               "works fan 1 to 10; fit takes 4wire, bx, 2wire, std, old-2wire or old-std",
               [this](Arguments& arguments) {
                 WorkFan(arguments);
                 return "";
               });
  commands.Add("fans", "shows how fast each fan turns, in RPM", [this](Arguments&) {
    std::string speeds;
    for (const std::optional<Fan>& fan : fans_) {
      speeds += (speeds.empty() ? "" : " ") + (fan ? std::to_string(std::lround(fan->rpm())) : "-");
    }
    return speeds;
  });
  commands.Add("air N DEGREES", "sets what a fan's sensor reads", [this](Arguments& arguments) {
    Fan& fan = FittedFan(arguments.Integer(1, kFans));
    fan.air_temperature = arguments.Integer(-40, 125);
    return "";
  });
  commands.Add("heat SLOT DEGREES",
               "runs card 1 to 64 that far above 25 degrees, and more as its fans slow; 0 ends it",
               [this](Arguments& arguments) {
                 SetHeat(arguments);
                 return "";
               });
}

void FanTray::WorkFan(Arguments& arguments) {
  // In the order of the words given to Choice, whose result is compared with these.
  enum Action : size_t { kStop, kRun, kPull, kFit };
  const int number = arguments.Integer(1, kFans);
  const size_t action = arguments.Choice({"stop", "run", "pull", "fit"});
  std::optional<Fan>& place = fans_[number - 1];
  if (action == kFit) {
    const FanKind& kind =
        FanKindNamed(arguments.empty() ? std::string(kUsualKind) : arguments.Word());
    if (place) throw Error("fan " + std::to_string(number) + " is fitted");
    place = Fan(kind);
    return;
  }
  if (!arguments.empty()) throw Error("only fit takes a kind");
  // Throws when the place is empty, so stop, run and pull all need a fitted fan. Run works by
  // clearing the jam.
  FittedFan(number).jammed = action == kStop;
  if (action == kPull) place.reset();
}

void FanTray::SetHeat(Arguments& arguments) {
  const int slot = arguments.Integer(1, 2 * kSlotsPerRow);
  const double rise = arguments.Real(0, 100);
  const Card* card = rack_.device<Backplane>().CardIn(slot);
  if (rise == 0) {
    // An empty slot is accepted here, so heating can be ended after the card is gone. The card
    // keeps the last temperature that Step gave it.
    hot_cards_.erase(slot);
  } else if (card == nullptr) {
    throw Error("slot " + std::to_string(slot) + " is empty");
  } else {
    // Starts from the card's present temperature, so that it climbs from there instead of jumping.
    hot_cards_[slot] = {rise, static_cast<double>(card->temperature)};
  }
}

Fan& FanTray::FittedFan(int number) {
  std::optional<Fan>& fan = fans_.at(number - 1);
  if (!fan) throw Error("fan " + std::to_string(number) + " is not fitted");
  return *fan;
}

double FanTray::Rpm(int number) const {
  const std::optional<Fan>& fan = fans_.at(number - 1);
  return fan ? fan->rpm() : 0;
}

void FanTray::Step() {
  step_.StartAfter(kStep);
  const Fpga* driver = Driver();
  for (int index = 0; index < kFans; ++index) {
    std::optional<uint32_t> value;
    // Without a controller in charge the value stays empty, and Turn runs the fans flat out.
    if (driver != nullptr) value = driver->Register(RegisterOf(kSpeedValues, index));
    if (fans_[index]) fans_[index]->Turn(value, kStep);
  }

  for (auto& [slot, hot] : hot_cards_) {
    // A rise of 20 settles at 45 degrees in full airflow, at 65 in half of it and at 225 with no
    // fan turning. Slots 1 to 32 are cooled by the first row, 33 to 64 by the second.
    const double settled = kRoomTemperature + hot.rise / Airflow((slot - 1) / kSlotsPerRow);
    hot.temperature = std::lerp(settled, hot.temperature, std::exp(-kStep / kCardWarmUp));
    // Looked up at each step because the slot may have been emptied; the stored temperature moves
    // on regardless.
    if (Card* card = rack_.device<Backplane>().CardIn(slot)) {
      // Capped, as a rise of 100 without fans would settle at 1025.
      card->temperature = std::min<long>(std::lround(hot.temperature), UINT8_MAX);
    }
  }
}

const Fpga* FanTray::Driver() const {
  for (const auto& controller : rack_.controllers()) {
    const Fpga& fpga = controller->device<Fpga>();
    // Bit 0 must be set in both registers. If several controllers qualify, the first in the rack's
    // order wins.
    if (fpga.Register(kControlOut) & fpga.Register(kSoftwareControl) & 1) return &fpga;
  }
  return nullptr;
}

double FanTray::Airflow(int row) const {
  double sum = 0;
  for (const auto& fan : std::span(fans_).subspan(row * kFansPerRow, kFansPerRow)) {
    if (fan) sum += fan->airflow();
  }
  // Divided by all five places, so a missing fan costs as much as a stopped one: four at full
  // speed give 0.8.
  return std::max(sum / kFansPerRow, kDraught);
}

}  // namespace zor::sim
