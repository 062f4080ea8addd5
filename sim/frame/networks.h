// The rack's three Ethernet segments, and the commands that make them fail.
#pragma once

#include "sim/rack.h"

namespace zor::sim {

void FitNetworks(Rack& rack);

}  // namespace zor::sim
