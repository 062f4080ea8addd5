#include "syscon/config/router_holder.h"

#include <array>

#include "base/format.h"

namespace zor {

bool CRouterConfig::Load(CRouterHolder& holder, std::string_view directory, int number) {
  std::array<char, sizeof("routerffffffff.zeld")> name;
  snprintf(name.data(), name.size(), "router%02x.zeld", static_cast<unsigned>(number));
  CRouterIoParser& parser = holder.parser();
  if (!parser.Init(directory, name.data(), &map_)) return false;

  number_ = number;
  for (int level = 0; level < kScLevels; ++level) {
    SetMonitorOutput(level, parser.output_monitors()[level]);
    SetMonitorInput(level, parser.input_monitors()[level]);
  }
  return true;
}

CRouterHolder::CRouterHolder() = default;

void CRouterHolder::Init() {
  if (initialised_) return;
  free_.Init();
  used_.Init();
  free_.AddTail(&config_);
  initialised_ = true;
}

CRouterConfig* CRouterHolder::Allocate() {
  auto* const config = static_cast<CRouterConfig*>(free_.GetHead());
  free_.Remove(config);
  return config;
}

CRouterConfig* CRouterHolder::Find(int number) {
  for (CRouterConfig& config : Items<CRouterConfig>(used_)) {
    if (config.number() == number) return &config;
  }
  return nullptr;
}

void CRouterHolder::ReleaseAll() { MoveAll(used_, free_); }

}  // namespace zor
