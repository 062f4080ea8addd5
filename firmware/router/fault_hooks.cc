#include "router/fault_hooks.h"

namespace zor {

RouterFaultHooks router_faults;

}  // namespace zor
