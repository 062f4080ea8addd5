/*
 * Passes start-up events on to the main loop, which polls for them. A configuration load only
 * raises a flag that ServeFrameConfigReload later consumes, and the system controller's thread is
 * spawned on the first pass that finds its conditions met.
 */
#include "app/sc_startup.h"

#include <array>
#include <atomic>

#include "board/run_state.h"
#include "kernel/console.h"
#include "kernel/thread.h"
#include "kernel/timer.h"
#include "router/config/config_manager.h"
#include "router/control/control_state.h"
#include "syscon/platform/platform_services.h"
#include "syscon/sys_cfg_manager.h"
#include "syscon/system_controller.h"

namespace zor {
namespace {

constexpr int kScMainPriority = 26;
constexpr uint32_t kScMainStack = 0x20000;
constexpr auto kInitPoll = 10ms;

// Passes a reload on to the main loop.
class CFcConfigLoader final : public ISysCfgLoader {
 public:
  // Holds its caller, polling every 10 ms, until initialisation is done; the request is raised
  // only then.
  void LoadConfig() override {
    while (!isInitDone()) kthread_sleep_for(kInitPoll);
    reload_ = true;
  }

  // Clearing before the load keeps a request that comes during it.
  bool TakeReloadRequest() { return reload_.exchange(false); }

 private:
  // Atomic because the loader and the main loop may be different threads. Several requests between
  // two passes merge into one reload.
  std::atomic<bool> reload_ = false;
};

CFcConfigLoader fc_config_loader;
kthread_t sc_main_thread;
bool sc_started = false;

}  // namespace

void StartConfigLoaders() {
  sc_in_control_hook.Set(CPlatformServices::SetInControl);
  const std::array<ISysCfgLoader*, 2> loaders = {ScGetStartupHook(), &fc_config_loader};
  CSysCfgManager::Instance()->Start(loaders, /*loadConfigOnStartup=*/true);
}

void StartSystemControllerWhenDue() {
  // The conditions are tested afresh on each pass, so they may come true in either order. The flag
  // has no lock and relies on the main loop being the sole caller.
  if (sc_started || !masterMode || !isScStartRequested()) return;
  puts("Starting ZOR-SC");
  kthread_spawn<ScMainThread>(sc_main_thread, "HR-730T Main", kScMainPriority, kScMainStack);
  sc_started = true;
}

void ServeFrameConfigReload() {
  if (fc_config_loader.TakeReloadRequest()) RequestConfigLoad();
}

}  // namespace zor
