#include "syscon/system_controller.h"

#include "base/text.h"
#include "syscon/config_manager.h"
#include "syscon/platform/sc_trace.h"

namespace zor {
namespace {

constexpr int kStartPollMs = 10;
constexpr int kPendingPollMs = 100;

CProtocolManager protocol_manager;
CPortManager port_manager;
CConfigManager config_manager;
CDeviceManager device_manager;
CNameTableManager name_table_manager;
CRouterHolder router_holder;

bool started = false;
bool configured = false;

class StartupHook final : public ISysCfgLoader {
 public:
  void LoadConfig() override {
    while (!started) CPlatformServices::Sleep(kStartPollMs);
    config_manager.SetConfigPending();
  }
} startup_hook;

void Initialise() {
  ScPrintStartup("PlatformServices Init");
  CPlatformServices::Init();
  // The frame controller has set these two up already.
  ScPrintStartup("LED Init");
  ScPrintStartup("SerialPort Global Init");
  ScPrintStartup("Device Status Manager Init");
  device_manager.Init();
  ScPrintStartup("Nametable Manager Init");
  name_table_manager.Init();
  ScPrintStartup("Protocol Manager Init");
  FillProtocolPool(protocol_manager, ProtocolTable());
  protocol_manager.InitResources(&config_manager, &device_manager, &name_table_manager);
  ScPrintStartup("Port Manager Init");
  port_manager.Init();
  ScPrintStartup("Configuration Manager Init");
  config_manager.Init(&protocol_manager, &port_manager, &device_manager, &name_table_manager,
                      &router_holder, ProtocolTable());
}

}  // namespace

void ScMainThread() {
  Initialise();
  started = true;
  ScPrintStartup("Starting main loop");
  for (;;) {
    ScPrintStartup("Main started, waiting on configuration");
    while (!config_manager.IsConfigPending()) CPlatformServices::Sleep(kPendingPollMs);
    config_manager.Shutdown();
    ScPrintStartup("ConfigManager.Configure");
    config_manager.Configure();
    configured = true;
  }
}

ISysCfgLoader* ScGetStartupHook() { return &startup_hook; }

bool ScIsStarted() { return started; }

void ScRequestConfigure() { config_manager.SetConfigPending(); }

bool ScRequestDeviceReconfigure(int device_id) {
  return device_manager.RequestReconfigure(device_id);
}

bool ScGetConfigName(std::span<char> name) {
  if (configured && !name.empty()) CopyText(name, config_manager.configName);
  return configured;
}

}  // namespace zor
