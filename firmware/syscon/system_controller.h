// The system controller as the rest of the firmware sees it: its main thread, and the loader
// through which it is told to configure itself. See docs/system_controller.md.
#pragma once

#include <span>

#include "syscon/sys_cfg_manager.h"

namespace zor {

// The body of "HR-730T Main": initialises the managers, then applies each configuration that
// becomes pending.
[[noreturn]] void ScMainThread();

// Its LoadConfig waits until the main thread has started, and makes a configuration pending.
ISysCfgLoader* ScGetStartupHook();

bool ScIsStarted();
// Makes a configuration pending for the system controller alone.
void ScRequestConfigure();
// False unless the device is configured.
bool ScRequestDeviceReconfigure(int device_id);
// False until the first configuration; from then on it also copies the name, cut to fit.
bool ScGetConfigName(std::span<char> name);

}  // namespace zor
