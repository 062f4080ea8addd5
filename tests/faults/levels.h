// How full the top controller's pools are.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "tests/support/kernel_rig.h"

namespace zor::test {

using Levels = std::map<std::string, int>;

// Runs the rack for a tick or two. None if the top controller did not run the reading thread.
std::optional<Levels> ReadLevels(KernelRig& rig);
std::string Describe(const Levels& levels);

}  // namespace zor::test
