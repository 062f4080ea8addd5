// The branches of the menu tree, by the file that holds each, and what those files share. A new
// entry goes last in its table: operators and their scripts know the others by number.
#pragma once

#include "app/menu/menu.h"

namespace zor {

extern const MenuNode kNetworkMenu;      // network_menu.cc
extern const MenuNode kSerialMenu;       // serial_menu.cc
extern const MenuNode kSnmpMenu;         // snmp_menu.cc
extern const MenuNode kMonitorMenu;      // monitor_menu.cc
extern const MenuNode kStatisticsMenu;   // statistics_menu.cc
extern const MenuNode kEngineeringMenu;  // engineering_menu.cc

// Below "Monitor and Control" and "Engineering/Debug".
extern const MenuNode kVideoPathMenu;       // router_menus.cc
extern const MenuNode kDornMenu;            // router_menus.cc
extern const MenuNode kRedundancyMenu;      // router_menus.cc
extern const MenuNode kFpgaMenu;            // board_menus.cc
extern const MenuNode kSramMenu;            // board_menus.cc
extern const MenuNode kRtcMenu;             // rtc_menu.cc
extern const MenuNode kCompactFlashMenu;    // storage_menus.cc
extern const MenuNode kBootFileSystemMenu;  // storage_menus.cc
extern const MenuNode kSystemLogMenu;       // log_menus.cc
extern const MenuNode kTraceMenu;           // log_menus.cc
extern const MenuNode kConsoleLogMenu;      // log_menus.cc

// The menu's one file handle, too big for its stack. Every action leaves it closed.
class FileSysFile;
FileSysFile& MenuFile();

}  // namespace zor
