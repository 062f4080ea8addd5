/*
 * Ties the submenus defined in other files together under the main menu and runs that menu in a
 * thread of its own. The title is formatted before the thread is spawned, because the thread
 * passes it straight to menuLoop.
 */
#include "app/menu/user_menu.h"

#include "app/menu/submenus.h"
#include "base/fixed_string.h"
#include "base/version.h"
#include "kernel/thread.h"

namespace zor {
namespace {

constexpr int kPriority = 25;
constexpr uint32_t kStackSize = 0x14000;

constexpr MenuNode kMainEntries[] = {
    Link(kNetworkMenu), Link(kSerialMenu),     Link(kSnmpMenu),
    Link(kMonitorMenu), Link(kStatisticsMenu), Link(kEngineeringMenu),
};
constexpr MenuNode kMainMenu = Submenu("Main Menu", kMainEntries);

kthread_t thread;
FixedString<48> version_title;

void userMenuTask() { menuLoop(kMainMenu, version_title); }

}  // namespace

void userMenuInit() {
  // The minor version is padded to two digits, so 2 and 5 give "v2.05".
  version_title.AppendFormat("(%s v%d.%02d %s)", "ZOR-FC", kVersionMajor, kVersionMinor, kBuildTag);
  kthread_spawn<userMenuTask>(thread, "user_menu", kPriority, kStackSize);
}

}  // namespace zor
