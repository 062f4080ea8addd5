// The rack's parts list: which models there are and how they are wired. Rack calls these in order.
#pragma once

#include "sim/rack.h"

namespace zor::sim {

// What the controllers plug into: references, networks.
void FitSharedParts(Rack& rack);
// The chips of one controller card. They are reset in the order in which they are fitted.
void FitChips(Rack& rack, Controller& controller);
// What plugs into the controllers: card links, cards, fans; and the commands that work it all.
void FitFrame(Rack& rack);

}  // namespace zor::sim
