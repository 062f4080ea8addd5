// "Monitor and Control": fans, alarms, the Ethernet switches and the router's tables.
#include "app/alarms/alarms.h"
#include "app/fans/zor_fan_controller.h"
#include "app/menu/prompts.h"
#include "app/menu/router_display.h"
#include "app/menu/submenus.h"
#include "base/text.h"
#include "board/switch/bcm5324.h"
#include "board/switch/mac_table.h"
#include "kernel/console.h"

namespace zor {
namespace {

constexpr size_t kDigits = 3;

// ---- The frame's fans. Their controller keeps the edits until they are saved. ----

void SetFixedFanSpeed() {
  if (const auto speed = NumberIn(Ask("Enter the speed (1-16) > ", kDigits), 1, 16)) {
    GetFanController().SetPendingFixedSpeed(*speed);
  }
}

void SetFanTolerance() {
  const Answer answer = Ask("Enter temperature tolerance value(15-30) > ", kDigits);
  if (const auto degrees = NumberIn(answer, 15, 30)) {
    GetFanController().SetPendingTolerance(*degrees);
  }
}

void TraceFan() {
  if (const auto fan = NumberOf(Ask("Enter the fan number > ", kDigits))) {
    GetFanController().SetTraceFan(*fan);
  }
}

void ShowFans() { GetFanController().ShowFanMode(); }
int SaveFans() { return FinishSave(GetFanController().ApplyPending() == 0); }

constexpr MenuNode kFanEntries[] = {
    Action("Fixed Fan Speed", SetFixedFanSpeed),
    Action("Active Fan Speed Control", [] { GetFanController().SetPendingActiveMode(); }),
    Action("Set Tolerance Temperature", SetFanTolerance),
    Action("Trace Fan Speed", TraceFan),
};

// ---- The crosspoint cards' fans ----

XptFanSettings xpt_fans;

// Drops every edit that was not saved.
void ReloadXptFans() { xpt_fans = XptFans::ReadXptFanPresets(); }

void SetXptFanMode() {
  const Answer answer = Ask("Enter 1 (Auto) or 0 (Fixed) > ", kDigits);
  if (answer.usable()) xpt_fans.mode = LeadingSigned(answer.text) != 0;
}

void SetXptFanSpeed() {
  const Answer answer = Ask("Enter the speed in percentage(1-100) > ", kDigits);
  xpt_fans.speed = NumberIn(answer, 1, 100).value_or(xpt_fans.speed);
}

void SetXptTargetTemperature() {
  const Answer answer = Ask("Enter the xpt card target temperature > ", kDigits);
  xpt_fans.target = NumberIn(answer, 30, 80).value_or(xpt_fans.target);
}

void ShowXptFans() {
  if (pRouter != nullptr) pRouter->xpt_fans().ShowFanMode();
}

int SaveXptFans() {
  return pRouter != nullptr ? FinishSave(pRouter->xpt_fans().SetXptFanControl(xpt_fans)) : 0;
}

constexpr MenuNode kXptFanEntries[] = {
    Action("Set XPT Fan Control Mode", SetXptFanMode),
    Action("Set XPT Fan Speed", SetXptFanSpeed),
    Action("Set XPT Target Temperature", SetXptTargetTemperature),
};

// ---- Alarms ----

void ChangeAlarm(bool (*change)(uint32_t alarm)) {
  const uint32_t number = NumberOf(Ask("Enter the alarm number (1 - x) > ", 6)).value_or(0);
  if (number == 0 || !change(number - 1)) puts("Error: Incorrect alarm number");
}

int SaveAlarms() { return FinishSave(alarm_save_enables()); }

constexpr MenuNode kAlarmEntries[] = {
    Action("Enable alarm source", [] { ChangeAlarm(alarm_enable); }),
    Action("Disable alarm source", [] { ChangeAlarm(alarm_disable); }),
};

// ---- Displays ----

void ShowSwitchStatus() {
  puts("ZOR Network Status:");
  printf("B-NET Rear = %s\n", bcm_rear_link_up() ? "up" : "down");
  printf("B-NET Front = %s\n", bcm_front_link_up() ? "up" : "down");
}

void ShowSwitchCounters() {
  bcm_dump_mib(LeadingUnsigned(Ask("Enter the card number (in hex) > ", kDigits).text, 16));
}

void ShowMultiMasterStatistics() {
  if (pRouter != nullptr) pRouter->multi_master().PrintStats();
}

constexpr MenuNode kEntries[] = {
    Action("Show fan speeds", [] { GetFanController().ShowFanSpeeds(); }),
    Action("Show fan temperatures", [] { GetFanController().ShowFanTemperatures(); }),
    Submenu("Fan Speed Control", kFanEntries, ShowFans, SaveFans),
    Submenu("XPT Fan Speed Control", kXptFanEntries, ShowXptFans, SaveXptFans),
    Submenu("Show alarm settings", kAlarmEntries, alarm_show, SaveAlarms),
    Action("Show network switch status", ShowSwitchStatus),
    Action("Show input standards", ShowRouter<&RouterDisplays::ShowInputStandards>),
    Action("Show output standards", ShowRouter<&RouterDisplays::ShowOutputStandards>),
    Action("Show main xpt output standards",
           ShowRouter<&RouterDisplays::ShowMainXptOutputStandards>),
    Action("Show redundant xpt output standards",
           ShowRouter<&RouterDisplays::ShowRedXptOutputStandards>),
    Action("Show FC route table", ShowRouter<&RouterDisplays::ShowRouteTable>),
    Action("Show FC redundancy table", ShowRouter<&RouterDisplays::ShowRedundancyTable>),
    Action("Show FC lock table", ShowRouter<&RouterDisplays::ShowLockTable>),
    Action("Show FC active config settings", ShowRouter<&RouterDisplays::ShowConfig>),
    Action("Broadcom Temperatures", bcm_show_temperatures),
    Action("Broadcom Ports", bcm_show_card_ports),
    Action("Broadcom MAC Table", bcm_show_mac_table),
    Action("Switch MIBs", ShowSwitchCounters),
    Action("Show FC net scan table", [] { puts("Not supported."); }),
    Action("Show multi-master stats", ShowMultiMasterStatistics),
    Link(kVideoPathMenu),
};

}  // namespace

constexpr MenuNode kMonitorMenu = Submenu("Monitor and Control", kEntries, ReloadXptFans);

}  // namespace zor
