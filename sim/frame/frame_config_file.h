// The FrameConfig.zeld that matches the simulated hardware.
#pragma once

#include <string>

namespace zor::sim {

// For a router of one or two frames, wired as in sim/frame/backplane.h.
std::string FrameConfigFile(int frames);

}  // namespace zor::sim
