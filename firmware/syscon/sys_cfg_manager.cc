#include "syscon/sys_cfg_manager.h"

#include "kernel/console.h"

namespace zor {
namespace {

constexpr int kStartPollMs = 10;

CSysCfgManager instance;

}  // namespace

CSysCfgManager* CSysCfgManager::Instance() { return &instance; }

void CSysCfgManager::Start(std::span<ISysCfgLoader* const> loaders, bool loadConfigOnStartup) {
  for (ISysCfgLoader* const loader : loaders) AddLoader(loader);
  load_on_startup_ = loadConfigOnStartup;
  CPlatformServices::ThreadStart<&CSysCfgManager::ThreadMain>(&thread_, this, "SYSCFG_MANAGER");
  started_ = true;
}

void CSysCfgManager::RequestLoad() {
  while (!started_) CPlatformServices::Sleep(kStartPollMs);
  CPlatformServices::SemaphorePost(&requests_);
}

void CSysCfgManager::ThreadMain() {
  if (load_on_startup_) {
    RunLoaders();
  } else {
    puts("\nloadConfigOnStartup = NO");
  }
  for (;;) {
    CPlatformServices::SemaphoreWait(&requests_);
    RunLoaders();
  }
}

void CSysCfgManager::RunLoaders() {
  for (ISysCfgLoader* const loader : loaders_) {
    if (loader != nullptr) loader->LoadConfig();
  }
}

void sysCfgRequestLoad() { CSysCfgManager::Instance()->RequestLoad(); }

}  // namespace zor
