// The controller's three switch chips on their SPI pins, and the PHYs of its two network sockets
// on their management pins.
#pragma once

#include <array>
#include <optional>

#include "sim/board/controller.h"
#include "sim/board/parallel_ports.h"
#include "sim/board/phy.h"
#include "sim/board/switch_chip.h"

namespace zor::sim {

class EthernetSwitches : public Device {
 public:
  explicit EthernetSwitches(Controller& controller);

  // Brings up the link of the card at a card address of this frame, with its MAC address as a
  // 48-bit number, or takes it down. Links are down at first, and outlast resets.
  void SetCardLink(int card_address, std::optional<uint64_t> mac);

  std::array<SwitchChip, 3> chips;
  Phy rear_phy;
  Phy front_phy;

  void Reset() override;

 private:
  void SpiPinsChanged(uint32_t levels, uint32_t changed);
  void AttachPhy(Phy& phy, uint32_t clock_pin, uint32_t data_pin);

  ParallelPorts& ports_;
  SwitchChip* selected_ = nullptr;
};

}  // namespace zor::sim
