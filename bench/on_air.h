// What the benchmarks of whole racks share.
#pragma once

#include <chrono>
#include <string>

#include "sim/core/error.h"
#include "tests/support/router_desk.h"

namespace zor::test {

inline constexpr uint16_t kSystemControllerPort = 4000;

inline void Require(bool holds, const std::string& otherwise) {
  if (!holds) throw sim::Error(otherwise);
}

inline double Milliseconds(Time time) {
  return std::chrono::duration<double, std::milli>(time).count();
}

inline std::string TakeLine(int dest, int source) {
  return ".SV" + std::to_string(dest) + "," + std::to_string(source) + "\r";
}

// Runs a new rack until it does all that it does on air. The last to begin are the checks of the
// redundant paths.
inline void RunUntilOnAir(Rig& rig, RouterDesk& desk) {
  Require(desk.WaitUntilSettled(), "the rack did not start");
  rig.RunFor(45s);
}

}  // namespace zor::test
