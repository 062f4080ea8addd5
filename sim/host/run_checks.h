// What `./zor run` finds wrong with its options before it makes anything.
#pragma once

#include <string>
#include <vector>

#include "sim/host/session.h"

namespace zor::sim {

// Throws Error for options with which the rack cannot be made or cannot work. Returns notes for
// the user on options that have less effect than they seem to: one sentence each.
std::vector<std::string> CheckRun(const RackOptions& rack, const RunOptions& options);

}  // namespace zor::sim
