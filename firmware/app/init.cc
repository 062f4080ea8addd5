#include "app/init.h"

#include <string_view>

#include "app/main_loop.h"
#include "app/sc_startup.h"
#include "board/cpm/command.h"
#include "board/front_panel/display.h"
#include "board/machine_check.h"
#include "board/run_state.h"
#include "board/session_log.h"
#include "board/timekeeper.h"
#include "kernel/console.h"

namespace zor {
namespace {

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

}  // namespace

int init_main(void*) {
  StartBoard();
  StartStorage();
  StartConfigLoaders();
  MarkInitDone();
  RunMainLoop();
}

}  // namespace zor
