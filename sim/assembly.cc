/*
 * Builds the simulated rack by adding device models to two kinds of set: the rack's own, for
 * shared parts, and one for each controller, for its chips. Models receive the parts they are
 * wired to as they are added, so whatever they look up must have been fitted earlier.
 */
#include "sim/assembly.h"

#include "sim/board/ata_controller.h"
#include "sim/board/battery_sram.h"
#include "sim/board/board_inputs.h"
#include "sim/board/boot_flash.h"
#include "sim/board/cpm.h"
#include "sim/board/ethernet_switches.h"
#include "sim/board/fcc.h"
#include "sim/board/flash_card.h"
#include "sim/board/fpga.h"
#include "sim/board/front_display.h"
#include "sim/board/interrupt_controller.h"
#include "sim/board/parallel_ports.h"
#include "sim/board/pci_host.h"
#include "sim/board/scc.h"
#include "sim/board/smc.h"
#include "sim/board/system_unit.h"
#include "sim/board/timekeeper.h"
#include "sim/board/watchdog.h"
#include "sim/board_commands.h"
#include "sim/frame/fan_tray.h"
#include "sim/frame/networks.h"
#include "sim/frame/router_frame.h"
#include "sim/frame/video_references.h"

namespace zor::sim {

void FitSharedParts(Rack& rack) {
  // FitChips hands this to each Fpga, so it has to be there before the first controller is fitted.
  rack.devices().Add<VideoReferences>(rack.scheduler());
  FitNetworks(rack);
  AddBoardCommands(rack);
  FlashCard::AddCommands(rack);
}

void FitChips(Rack& rack, Controller& controller) {
  DeviceSet& chips = controller.devices();
  chips.Add<SystemUnit>(controller);
  chips.Add<InterruptController>(controller);
  chips.Add<ParallelPorts>(controller);
  chips.Add<Cpm>(controller);
  chips.Add<Smc>(controller);
  chips.Add<Watchdog>(controller);
  chips.Add<Timekeeper>(controller);
  chips.Add<BootFlash>(controller);
  chips.Add<BatterySram>(controller);
  chips.Add<PciHost>(controller);
  chips.Add<FlashCard>(rack, controller);
  chips.Add<AtaController>(controller);
  chips.Add<BoardInputs>(controller);
  chips.Add<FrontDisplay>(controller);
  chips.Add<EthernetSwitches>(controller);
  for (const int number : {0, 1, 2, 3}) chips.Add<Scc>(controller, number);
  for (int unit = 0; unit < kEthernetSegments; ++unit) {
    // Unit n joins segment n of the rack, so units with the same number on different controllers
    // share a segment.
    chips.Add<Fcc>(controller, unit, rack.device<EthernetSegment>(unit));
  }
  Fpga& fpga = chips.Add<Fpga>(controller, rack.device<VideoReferences>());
  fpga.slave_mode = rack.options().slave;
  // The link is made in both directions while the bottom controller is fitted, so the top one must
  // already have its Fpga.
  if (controller.position() == Position::kBottom) {
    fpga.set_peer(rack.top().device<Fpga>());
    rack.top().device<Fpga>().set_peer(fpga);
  }
}

void FitFrame(Rack& rack) {
  FitRouterFrame(rack);
  // Belongs to the rack's set, not to a controller's.
  rack.devices().Add<FanTray>(rack);
}

}  // namespace zor::sim
