// The variables that are computed at each request: the controller's state, and the tables of
// cards, fans, timing planes, crosspoints and faults.
#pragma once

#include "app/mib/var_proxy.h"
#include "app/mib/variables.h"

namespace zor {

// `selector` must be a column's.
VarProxyColumn& MibColumn(MibSelector selector);

// Whether output `row`, from 1, has a mode, and so a row in the crosspoint table: a monitor
// destination has none, nor has a number beyond the configuration's outputs. Until the router is
// up, which those are is not known, and every row is kept.
bool HasRedundancyMode(uint32_t row);

}  // namespace zor
