// "System Log", "Trace Information" and "Console Log".
#include "app/menu/prompts.h"
#include "app/menu/submenus.h"
#include "board/session_log.h"
#include "kernel/trace.h"
#include "services/log/fc_logger.h"

namespace zor {
namespace {

// ---- System Log. The logger itself keeps the edits until they are saved. ----

void SetServerAddress() {
  const Answer address = Ask("Enter server ip address > ", kAddressLength);
  if (address.usable()) GetLogger().SetServerIp(address.text);
}

// Of a longer number the first three digits count, as the echo shows.
void SetServerPort() {
  const Answer answer = Ask("Enter port number : ", 3);
  std::string_view digits = answer.text;
  if (const auto port = TakeNumber(digits)) GetLogger().SetServerPort(*port);
}

void SwitchFeature(std::string_view prompt, uint8_t flag) {
  const std::optional<bool> on = AskYesNo(prompt);
  if (on == true) GetLogger().SetFlags(flag);
  if (on == false) GetLogger().ClearFlags(flag);
}

void SwitchServerLog() { SwitchFeature("Enable log to server [y/n] > ", CFcLogger::kServerLog); }

void SwitchThreadStamp() {
  SwitchFeature("Enable threaad stamp when logging [y/n] > ", CFcLogger::kThreadStamp);
}

void SwitchTimeStamp() {
  SwitchFeature("Enable time stamp when logging [y/n] > ", CFcLogger::kTimeStamp);
}

void DisableFeatures() {
  if (AskYesNo("Disable all  [y/n]? > ") == true) GetLogger().ClearAllFlags();
}

void StopLogging() {
  if (AskYesNo("Stop logging  [y/n]? > ") == true) GetLogger().StopOutputs();
}

void StartLogging() {
  if (AskYesNo("Start logging  [y/n]? > ") == true) GetLogger().ApplySettings();
}

void ShowLogSettings() { GetLogger().ShowSettings(); }
int SaveLogSettings() { return FinishSave(GetLogger().SaveSettings() == 0); }

constexpr MenuNode kLogSetupEntries[] = {
    Action("Set Server IP", SetServerAddress),   Action("Set Server Port", SetServerPort),
    Action("Enable Serverlog", SwitchServerLog), Action("Enable Threadstamp", SwitchThreadStamp),
    Action("Enable Timestamp", SwitchTimeStamp), Action("Disable all", DisableFeatures),
};

constexpr MenuNode kSystemLogEntries[] = {
    Submenu("Setup System Log", kLogSetupEntries, ShowLogSettings, SaveLogSettings),
    Action("Stop logging", StopLogging),
    Action("Start logging", StartLogging),
};

// ---- Traces and the session log ----

template <TraceClass Class>
void EnableTrace() {
  TraceMask |= Class;
}

constexpr MenuNode kTraceEntries[] = {
    Action("Enable take trace", EnableTrace<kTraceTake>),
    Action("Enable ethernet port status trace", EnableTrace<kTraceEthernetPort>),
    Action("Enable FC redundancy trace", EnableTrace<kTraceFcRedundancy>),
    Action("Enable dorn trace", EnableTrace<kTraceDorn>),
    Action("Enable XPT redundancy trace", EnableTrace<kTraceXptRedundancy>),
    Action("Enable out of buffers trace", EnableTrace<kTraceOutOfBuffers>),
    Action("Enable file system trace", EnableTrace<kTraceFileSystem>),
    Action("Enable SNMP fan trap trace", EnableTrace<kTraceSnmpFanTrap>),
    Action("Enable SC logging trace", EnableTrace<kTraceScLogging>),
    Action("Enable fan speed trace", EnableTrace<kTraceFanSpeed>),
    Action("Enable frame sync check 50", EnableTrace<kTraceFrameSync50>),
    Action("Enable frame sync check 60", EnableTrace<kTraceFrameSync60>),
    Action("Enable missed sync 50", EnableTrace<kTraceMissedSync50>),
    Action("Enable missed sync 60", EnableTrace<kTraceMissedSync60>),
    Action("Disable all tracing", [] { TraceMask = 0; }),
};

constexpr MenuNode kConsoleLogEntries[] = {
    Action("Show previous session log", conslog_show_previous),
    Action("Show current session log", conslog_show_current),
    Action("Reset session log", conslog_reset),
};

}  // namespace

constexpr MenuNode kSystemLogMenu = Submenu("System Log", kSystemLogEntries);
constexpr MenuNode kTraceMenu = Submenu("Trace Information", kTraceEntries);
constexpr MenuNode kConsoleLogMenu = Submenu("Console Log", kConsoleLogEntries);

}  // namespace zor
