#include "app/init.h"

#include <string_view>

#include "app/alarms/alarms.h"
#include "app/board_start.h"
#include "app/fans/zor_fan_controller.h"
#include "app/main_loop.h"
#include "app/menu/user_menu.h"
#include "app/mib/agent_task.h"
#include "app/mib/faults.h"
#include "app/network_start.h"
#include "app/redundancy/redundancy.h"
#include "app/redundancy/switch_server.h"
#include "app/sc_startup.h"
#include "board/address_map.h"
#include "board/ata/ioxpt.h"
#include "board/ata/sii0680.h"
#include "board/cpm/command.h"
#include "board/flash/flash.h"
#include "board/fpga/interrupt.h"
#include "board/fpga/registers.h"
#include "board/fpga/timing_planes.h"
#include "board/front_panel/buzzer.h"
#include "board/front_panel/display.h"
#include "board/front_panel/leds.h"
#include "board/inputs.h"
#include "board/machine_check.h"
#include "board/pci/host_bridge.h"
#include "board/run_state.h"
#include "board/session_log.h"
#include "board/sram.h"
#include "board/switch/bcm5324.h"
#include "board/timekeeper.h"
#include "kernel/console.h"
#include "router/config/config_manager.h"
#include "router/entry_points.h"
#include "router/model/frame_name.h"
#include "router/ports/ethernet_ports.h"
#include "router/ports/protocol_task.h"
#include "router/ports/serial_ports.h"
#include "services/dhcp/dhcp_client.h"
#include "services/ftp/ftp_server.h"
#include "services/log/fc_logger.h"
#include "services/network_settings.h"
#include "services/telnet_console.h"
#include "storage/boot_flash.h"
#include "storage/filesys.h"
#include "storage/iomedia.h"
#include "storage/nv_store.h"
#include "storage/nv_table.h"

namespace zor {
namespace {

constexpr int kFtpServerPriority = 23;
constexpr int kTelnetPriority = 25;
constexpr int kSwitchServerPriority = 18;

constexpr std::chrono::milliseconds kReadyBeep{500};

// If start-up sticks, the front display shows where.
void Announce(std::string_view code, std::string_view line) {
  frontDisplayText(code);
  puts(line);
}

// Flash, settings, the FPGA and the board's own devices.
void StartBoard() {
  cpm_command_init();

  flash_init(flashWindowBase);
  bf_init_flash();
  const bool clear_settings = boardInputActive(BoardInput::kClearConfigJumper);
  if (clear_settings) {
    Announce("CLRF", "clearing hi nv cfg area...");
    eraseNvFlash();
  }
  Announce("NVRM", "Initialize the NOVRAM");
  StartNvStore();
  if (clear_settings) {
    Announce("BACK", "setting backdoor network settings...");
    StoreFallbackNetworkSettings();
  }

  frontDisplayText("FPGA");
  const bool fpga_loaded = StartFpga();
  Announce("BUZI", "Initialize the Buzzer");
  buzzerInit();
  alarm_init();
  initTimingPlanes();
  Announce("SRAM", "Initialize SRAM");
  sramInit();
  nvTableUpgrade();

  Announce("RTC", "Initialize RTC");
  rtcInit();
  puts("Initialise console log");
  conslog_init();

  masterMode = fpga_loaded && !(FpgaRead(FPGA_STRAPS) & kStrapSlaveMode);
  Announce("LEDI", "Initialize the LEDs");
  ledInit();
}

// The switches that lead to the cards, and the stack.
void StartEthernet() {
  Announce("SWCH", "Initialize the Ethernet switches and transceivers");
  LoadNetworkSettings(/*force=*/true);
  bcm_init();

  Announce("NETW", "Initializing network");
  dhcp_attach();
  StartNetwork();
}

// The router's ports, and with them the card-link task, which starts the router itself.
void StartPorts() {
  if (upgradeMode) return;
  Announce("PROT", "Initialize the protocol task");
  protTaskInit();
  Announce("SER", "Initialize the serial tasks");
  serTasksInit();
  Announce("ETH", "Initialize the ethernet tasks");
  ethInit();
}

// The PCI bus and what hangs on it.
void StartStorage() {
  Announce("PCI", "Initialize onboard PCI");
  disableMachineCheck();  // Probing an empty slot is a bus error.
  mpc8250_pci_init();
  enableMachineCheck();
  puts("Initialize ioxpt");
  ioxpt_init();
  Announce("FSH", "Init file system handler");
  FileSysHandler::init(/*media_check=*/false);
  Announce("FSS", "Init file systems");
  FileSysHandler::mount_boot();
  Announce("MDIN", "Init media");
  iomedia_start();
  Announce("SII", "Init SII0680");
  sii0680_attach(/*dma=*/false);
  Announce("MDAT", "Attach media");
  iomedia_attach(0);
  iomedia_attach(1);
}

// Without a card that mounts this never returns, and only what has been started so far runs.
void WaitForCard() {
  Announce("MtCF", "Mounting compact flash disk...");
  iomedia_wait_mounted();
  puts("Done mounting compact flash.");
}

// The servers that operators and other devices reach.
void StartServers() {
  Announce("FTPD", "Initialize FTPD");
  ftpdInit(kFtpServerPriority);
  Announce("TELN", "Initialize the telnet server");
  serIOdInit(kTelnetPriority);
  GetSwitchServer().Init(kSwitchServerPriority);
  Announce("SAGT", "Initialize the SNMP agent task");
  if (!StartSnmp()) puts("  FAILED!!!!!");
}

// What sets the router going: frame pulses, redundancy and the frame configuration.
void StartOperation() {
  if (!upgradeMode) {
    Announce("FPGI", "Initialize the FPGA Interrupts");
    ConnectRouterToReferences();
    initFpgaInterrupts();
  }
  Announce("RED", "Initialize Redundancy");
  InitRedundancy();
  // Before the wait for the card, so that a blank one can be formatted.
  Announce("MENU", "Initialize the user menu");
  userMenuInit();

  if (upgradeMode) return;
  WaitForCard();
  frontDisplayText("CfMgr");
  StartConfigManager();
}

}  // namespace

int init_main(void*) {
  ConnectFansToRouter();
  ConnectFaultSenders();
  StartBoard();
  StartEthernet();
  StartPorts();
  GetLogger().Start();
  StartStorage();
  StartServers();
  StartConfigLoaders();
  StartOperation();
  buzzerOnFor(kReadyBeep);
  showFrameName();
  MarkInitDone();
  RunMainLoop();
}

}  // namespace zor
