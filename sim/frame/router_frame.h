// Fits the router's cards to a rack: the backplane, a card link for each controller, the
// cards' Ethernet links, and the commands that work them. Tests reach the first two as
// rack.device<Backplane>() and rack.device<CardLink>(controller).
#pragma once

#include "sim/rack.h"

namespace zor::sim {

inline int FrameCount(FrameKind kind) { return kind == FrameKind::kFull ? 2 : 1; }

void FitRouterFrame(Rack& rack);

}  // namespace zor::sim
