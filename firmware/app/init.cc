#include "app/init.h"

#include <string_view>

#include "app/main_loop.h"
#include "app/redundancy/redundancy.h"
#include "app/redundancy/switch_server.h"
#include "app/sc_startup.h"
#include "board/cpm/command.h"
#include "board/front_panel/display.h"
#include "board/machine_check.h"
#include "board/run_state.h"
#include "board/session_log.h"
#include "board/timekeeper.h"
#include "kernel/console.h"
#include "router/config/config_manager.h"

namespace zor {
namespace {

constexpr int kSwitchServerPriority = 18;

// If start-up sticks, the front display shows where.
void Announce(std::string_view code, std::string_view line) {
  frontDisplayText(code);
  puts(line);
}

// Flash, settings, the FPGA and the board's own devices.
void StartBoard() {
  cpm_command_init();

  Announce("RTC", "Initialize RTC");
  rtcInit();
  puts("Initialise console log");
  conslog_init();
}

// The PCI bus and what hangs on it.
void StartStorage() {
  // Probing an empty slot is a bus error.
  disableMachineCheck();
  enableMachineCheck();
}

// The servers that operators and other devices reach.
void StartServers() { GetSwitchServer().Init(kSwitchServerPriority); }

// What sets the router going: frame pulses, redundancy and the frame configuration.
void StartOperation() {
  Announce("RED", "Initialize Redundancy");
  InitRedundancy();

  if (upgradeMode) return;
  frontDisplayText("CfMgr");
  StartConfigManager();
}

}  // namespace

int init_main(void*) {
  StartBoard();
  StartStorage();
  StartServers();
  StartConfigLoaders();
  StartOperation();
  MarkInitDone();
  RunMainLoop();
}

}  // namespace zor
