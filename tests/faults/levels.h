// How full the top controller's pools are.
#pragma once

#include <map>
#include <string>

#include "tests/support/kernel_rig.h"

namespace zor::test {

using Levels = std::map<std::string, int>;

// Runs the rack for a tick or two.
Levels ReadLevels(KernelRig& rig);
std::string Describe(const Levels& levels);

}  // namespace zor::test
