// The one place where a reload of the configuration is asked for. Its thread, "SYSCFG_MANAGER",
// calls every registered loader in turn: once at the start, and once for each request.
#pragma once

#include <cstddef>
#include <span>

#include "base/fixed_vector.h"
#include "syscon/platform/platform_services.h"

namespace zor {

class ISysCfgLoader {
 public:
  // May wait, which delays the loaders after it.
  virtual void LoadConfig() = 0;
  virtual ISysCfgLoader* PassThrough() { return this; }

 protected:
  ~ISysCfgLoader() = default;
};

class CSysCfgManager {
 public:
  static constexpr size_t kMaxLoaders = 3;

  static CSysCfgManager* Instance();

  // Before Start. False when there is no room.
  bool AddLoader(ISysCfgLoader* loader) { return loaders_.push_back(loader); }
  // Adds as many of `loaders` as there is room for, and starts the thread. Once.
  void Start(std::span<ISysCfgLoader* const> loaders, bool loadConfigOnStartup);
  // Asks for one more pass of the loaders. Waits for Start, but not for the pass.
  void RequestLoad();

 private:
  void ThreadMain();
  void RunLoaders();

  bool started_ = false;
  bool load_on_startup_ = false;
  FixedVector<ISysCfgLoader*, kMaxLoaders> loaders_;
  PlatformThreadType thread_;
  PlatformSemaphoreType requests_;
};

// RequestLoad on the instance.
void sysCfgRequestLoad();

}  // namespace zor
