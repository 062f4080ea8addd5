// The variables that are computed at each request: the controller's state, and the tables of
// cards, fans, timing planes, crosspoints and faults.
#pragma once

#include "app/mib/var_proxy.h"
#include "app/mib/variables.h"

namespace zor {

// `selector` must be a column's.
VarProxyColumn& MibColumn(MibSelector selector);

}  // namespace zor
