#include "sim/assembly.h"

#include "sim/board/cpm.h"
#include "sim/board/interrupt_controller.h"
#include "sim/board/parallel_ports.h"
#include "sim/board/smc.h"
#include "sim/board/system_unit.h"
#include "sim/board/timekeeper.h"
#include "sim/board/watchdog.h"
#include "sim/frame/router_frame.h"

namespace zor::sim {

void FitSharedParts([[maybe_unused]] Rack& rack) {}

void FitChips([[maybe_unused]] Rack& rack, Controller& controller) {
  DeviceSet& chips = controller.devices();
  chips.Add<SystemUnit>(controller);
  chips.Add<InterruptController>(controller);
  chips.Add<ParallelPorts>(controller);
  chips.Add<Cpm>(controller);
  chips.Add<Smc>(controller);
  chips.Add<Watchdog>(controller);
  chips.Add<Timekeeper>(controller);
}

void FitFrame(Rack& rack) { FitRouterFrame(rack); }

}  // namespace zor::sim
