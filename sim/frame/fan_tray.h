// The ten fans of the first frame, and the cards that they cool. Both controllers can read them;
// they follow the one in control, and run flat out while there is none.
#pragma once

#include <array>
#include <map>
#include <optional>

#include "sim/frame/fan.h"
#include "sim/rack.h"

namespace zor::sim {

class Fpga;

class FanTray : public Device {
 public:
  static constexpr int kFans = 10;

  // Wires the fans to the controllers and adds their commands. Needs the backplane.
  explicit FanTray(Rack& rack);

  // Of fan 1 to 10; 0 when it is pulled.
  double Rpm(int number) const;

 private:
  struct HotCard {
    double rise;  // Above the air at full airflow, in degrees.
    double temperature;
  };

  void Wire(Fpga& fpga);
  void AddCommands(CommandTable& commands);
  void WorkFan(Arguments& arguments);
  void SetHeat(Arguments& arguments);
  Fan& FittedFan(int number);

  void Step();
  const Fpga* Driver() const;
  double Airflow(int row) const;

  Rack& rack_;
  std::array<std::optional<Fan>, kFans> fans_;
  std::map<int, HotCard> hot_cards_;  // By slot.
  Timer step_;
};

}  // namespace zor::sim
