#pragma once

#include "sim/rack.h"

namespace zor::sim {

// Adds the commands that work the references, and the controllers' buttons, jumper, DIP switches
// and network sockets.
void AddBoardCommands(Rack& rack);

}  // namespace zor::sim
