#include "syscon/config/router_holder.h"

#include "base/fixed_string.h"
#include "syscon/config/config_file.h"

namespace zor {

bool CRouterConfig::Load(CRouterHolder& holder, std::string_view directory, int number) {
  const auto name = Format<TPathPart::capacity()>("router%02x.zeld", static_cast<unsigned>(number));
  CRouterIoParser& parser = holder.parser();
  if (!parser.Init(directory, name, &map_)) return false;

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
  free_.AddTail(&config_);
  initialised_ = true;
}

CRouterConfig* CRouterHolder::Find(int number) {
  for (CRouterConfig& config : used_) {
    if (config.number() == number) return &config;
  }
  return nullptr;
}

void CRouterHolder::ReleaseAll() {
  while (used_.NotEmpty()) free_.AddTail(used_.RemoveHead());
}

}  // namespace zor
