// The driver "mfe" of the three Ethernet units, which are the processor's FCC1 to FCC3. Frames go
// by DMA straight into and out of packet buffers, through two rings of 64 descriptors.
#pragma once

#include <cstdint>

#include "net/ether/miim.h"
#include "net/ether/softc.h"

namespace zor {

struct MfeParameters {
  int interrupt_source = -1;  // -1: the unit's own
  int interrupt_level = 0;
  MIIMBus* phy_bus = nullptr;  // without one, the link is never reported up
  uint8_t phy_address = 0;
  bool full_duplex = false;
  bool flow_control = false;
};

// Starts unit 0, 1 or 2 with the Ethernet address of the boot variable MAC0, MAC1 or MAC2. Returns
// null, having said why, without a valid address or enough buffers.
ether_softc* mfe_init_clock(int unit, const MfeParameters& parameters);

// Changes the address that the controller listens to.
void mfe_set_hwaddr(int unit, const MacAddress& mac);

// Disconnects the unit's interrupt.
void mfe_detach(int unit);

}  // namespace zor
