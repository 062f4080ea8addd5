// "Engineering/Debug", with those of its entries that are not submenus.
#include "app/menu/prompts.h"
#include "app/menu/router_display.h"
#include "app/menu/submenus.h"
#include "base/assert.h"
#include "base/fixed_vector.h"
#include "board/fpga/references.h"
#include "board/switch/bcm5324.h"
#include "board/watchdog.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"
#include "kernel/thread.h"
#include "net/ether/arp.h"
#include "router/ports/ipfb.h"
#include "router/ports/message_pool.h"
#include "router/ports/port_dump.h"
#include "router/ports/protocol_task.h"
#include "router/ports/serial_ports.h"
#include "storage/nv_store.h"

namespace zor {
namespace {

// ---- The thread table ----

using CallChain = FixedVector<uint32_t, 64>;

// Copied in one go, since the thread may run while its line is being printed.
CallChain CallChainOf(const kthread_t& thread) {
  CallChain chain;
  const CriticalSection critical;
  const bool live = thread.state == ThreadState::kReady || thread.state == ThreadState::kBlocked;
  if (live && &thread != kthread_self()) {
    cpu_walk_frames(&thread,
                    [&](const CallFrame& frame) { chain.push_back(frame.return_address); });
  }
  return chain;
}

void ShowThread(const kthread_t& thread) {
  const char state = thread.state == ThreadState::kNotStarted ? '?' : kthread_state_letter(thread);
  const int stack_percent = cpu_stack_used(thread) * 100 / thread.stack_bytes;
  printf("%-16.16s %c %-20.20s %2u %20llu %4d%%", thread.name.c_str(), state,
         kthread_reason_text(thread), thread.priority,
         static_cast<unsigned long long>(thread.run_time), stack_percent);
  for (const unsigned address : CallChainOf(thread)) printf(" %08x", address);
  putchar('\n');
}

void ShowThreads() {
  puts("    process table:");
  unsigned count = 0;
  for (const kthread_t& thread : kthread_all()) {
    ShowThread(thread);
    ++count;
  }
  printf("    total: %u processes\n", count);
}

// ---- The router's ports ----

constexpr ValueName kDumpPorts[] = {
    {1, "Serial 1"}, {2, "Serial 2"},      {3, "Serial 3"},      {4, "Serial 4"},  {5, "Serial 5"},
    {6, "Vorda 1"},  {7, "Vorda 2"},       {8, "Vorda 3"},       {9, "Vorda 4"},   {10, "Dorn 1"},
    {11, "Dorn 2"},  {12, "Dorn-Vorda 1"}, {13, "Dorn-Vorda 2"}, {14, "SC-to-FC"}, {15, "FC-to-SC"},
};

const char* OnOrOff(bool on) { return on ? "on" : "off"; }

void ShowTaskState() {
  serShowStatus();
  showPcbState();
}

void ShowTaskStatistics() {
  showAllIpfbStats();
  serShowOutStats();
  showPcbStats();
}

void ClearTaskStatistics() {
  if (AskIfSure() == 'n') return;  // Anything else will do.
  clearAllIpfbStats();
  serClearOutStats();
  clearPcbStats();
}

void ShowProtocolBlocks() {
  showIpfbs();
  showPcbBlocks();
}

void ShowCommandDumps() {
  for (PortId port = kPortS1; port <= kLastSerialPort; ++port) {
    printf("%s %s\n", portName(port), OnOrOff(getCmdDump(port)));
  }
}

void SwitchCommandDump(bool on) {
  if (const auto port = PickValue("Select port:", kDumpPorts)) setCmdDump(on, *port);
}

// ---- The board ----

void SetRepeaterMode() {
  if (const auto on = AskYesNo("Enable BCM5324 repeater mode [y/n] > ")) bcm_set_repeater_mode(*on);
}

void Stop() {
  if (menuConfirm()) panic("Stop from menu");
}

void Reboot() {
  if (menuConfirm()) watchdogStop();
}

constexpr MenuNode kEntries[] = {
    Action("Dump NV active table", nv_dump_cache_list),
    Action("Dump NV cache", [] { nv_dump_cache_contents(/*show_data=*/true); }),
    Action("Show process", ShowThreads),
    Action("Show references", [] { showReferences(); }),
    Link(kFpgaMenu),
    Link(kSramMenu),
    Link(kRtcMenu),
    Link(kCompactFlashMenu),
    Action("Show task state", ShowTaskState),
    Action("Show task statistics", ShowTaskStatistics),
    Action("Clear task statistics", ClearTaskStatistics),
    Action("Show protocol blocks", ShowProtocolBlocks),
    Action("Show private buffer pool statistics", [] { zor_m_stats(); }),
    Action("Dump buffers in use", zor_m_dump),
    Action("Show rtr cmd dump status", ShowCommandDumps),
    Action("Turn rtr cmd dump on", [] { SwitchCommandDump(true); }),
    Action("Turn rtr cmd dump off", [] { SwitchCommandDump(false); }),
    Action("Show serial echo status", [] { puts(OnOrOff(serEchoGet())); }),
    Action("Turn serial echo on", [] { serEchoSet(true); }),
    Action("Turn serial echo off", [] { serEchoSet(false); }),
    Link(kDornMenu),
    Link(kBootFileSystemMenu),
    Action("Get Ethernet Addresses", dornPrintCardNetInfo),
    Action("Set BCM5324 repeater mode", SetRepeaterMode),
    Link(kRedundancyMenu),
    Action("Show ARP table", arp_table_show),
    Action("Show voltages", ShowRouter<&RouterDisplays::ShowVoltages>),
    Action("Show card temperatures", ShowRouter<&RouterDisplays::ShowTemperatures>),
    Link(kSystemLogMenu),
    Link(kTraceMenu),
    Link(kConsoleLogMenu),
    Action("Stop", Stop),
    Action("Reboot", Reboot),
};

}  // namespace

constexpr MenuNode kEngineeringMenu = Submenu("Engineering/Debug", kEntries);

}  // namespace zor
