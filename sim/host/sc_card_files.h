// The system controller's files on a new card.
#pragma once

#include "sim/host/card_files.h"
#include "sim/rack_options.h"

namespace zor::sim {

// system00.zeld (mode "bridge", Brimal on TCP 4000 to 4003, one salvo), router00.zeld (level V
// one to one over the frame) and the two name files.
CardFiles SystemControllerFiles(FrameKind frame);

}  // namespace zor::sim
