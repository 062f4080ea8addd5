/*
 * Pin changes on the parallel ports are turned into serial transfers with the switch chips and
 * PHYs. The chip selects and SPI clock arrive from port D, while data in both directions uses port
 * C; selected_ remembers which chip the clock edges are for. Each PHY has its own clock and data
 * pin and needs no selection.
 */
#include "sim/board/ethernet_switches.h"

namespace zor::sim {
namespace {

// On port D; the chip selects of chips 1 and 2 follow.
constexpr uint32_t kSpiClockPin = 0x8000;
constexpr uint32_t kSelectPin0 = 0x10000;
constexpr uint32_t kSelectPins = 0x70000;
// On port C.
constexpr uint32_t kToChipsPin = 0x80000000;
constexpr uint32_t kFromChipsPin = 0x40000000;
constexpr uint32_t kRearClockPin = 0x4000000;
constexpr uint32_t kRearDataPin = 0x8000000;
constexpr uint32_t kFrontClockPin = 0x100000;
constexpr uint32_t kFrontDataPin = 0x200000;

// The backplane: by card address, 24 x chip + port, or -1.
// clang-format off
constexpr std::array<int8_t, 106> kPortOfCard = {
     3,  1, 47, 45, 43, 41, 39, 37,  2,  0, 46, 44, 42, 40, 38, 36,
    35, 33, 31, 29, 27, 25, 71, 69, 34, 32, 30, 28, 26, 24, 70, 68,
    23, 21, 19, 17, 15, 13, 11,  9, 22, 20, 18, 16, 14, 12, 10,  8,
    63, 61, 59, 57, 55, 53, 51, 49, 62, 60, 58, 56, 54, 52, 50, 48,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    65,  7, 67,  5, 64,  6, -1, -1,  4, 66,
};
// clang-format on

}  // namespace

EthernetSwitches::EthernetSwitches(Controller& controller)
    : ports_(controller.device<ParallelPorts>()) {
  ports_.d.OnOutputChange(kSpiClockPin | kSelectPins, [this](uint32_t levels, uint32_t changed) {
    SpiPinsChanged(levels, changed);
  });
  AttachPhy(rear_phy, kRearClockPin, kRearDataPin);
  AttachPhy(front_phy, kFrontClockPin, kFrontDataPin);
}

void EthernetSwitches::SetCardLink(int card_address, std::optional<uint64_t> mac) {
  // The cast turns a negative address into a huge one, so one comparison covers both ends.
  if (static_cast<size_t>(card_address) >= kPortOfCard.size()) return;
  // Card address 6 maps to 39, which is 24 x 1 + 15: port 15 of chip 1.
  const int8_t port = kPortOfCard[card_address];
  if (port >= 0)
    chips[port / SwitchChip::kCardPorts].SetCardLink(port % SwitchChip::kCardPorts, mac);
}

void EthernetSwitches::Reset() {
  for (SwitchChip& chip : chips) chip.Reset();
  selected_ = nullptr;
}

void EthernetSwitches::SpiPinsChanged(uint32_t levels, uint32_t changed) {
  // A select change ends the running transfer first, and a clock edge in the same write is not
  // counted.
  if (changed & kSelectPins) {
    if (selected_ != nullptr) selected_->Deselect();
    selected_ = nullptr;
    for (size_t chip = 0; chip < chips.size(); ++chip) {
      // Selects are active low, and exactly one must be low: with two low nothing matches and no
      // chip is selected.
      if ((~levels & kSelectPins) == kSelectPin0 << chip) selected_ = &chips[chip];
    }
    if (selected_ != nullptr) selected_->Select();
  } else if (selected_ != nullptr && (levels & kSpiClockPin)) {
    // The chip takes a bit on the rising edge and puts out its next one on the falling edge, so
    // firmware can sample it before the clock rises again.
    selected_->ClockRises(ports_.c.outputs() & kToChipsPin);
  } else if (selected_ != nullptr) {
    ports_.c.SetInput(kFromChipsPin, selected_->ClockFalls());
  }
}

void EthernetSwitches::AttachPhy(Phy& phy, uint32_t clock_pin, uint32_t data_pin) {
  ports_.c.OnOutputChange(clock_pin, [=, &phy, &port = ports_.c](uint32_t levels, uint32_t) {
    // Data moves only on rising edges. The same pin serves both ways: its output level goes to the
    // PHY, and the PHY's answer becomes its input level.
    if (levels & clock_pin) port.SetInput(data_pin, phy.ClockRises(levels & data_pin));
  });
}

}  // namespace zor::sim
