// What goes wrong in a fault run.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tests/faults/station.h"

namespace zor::test {

// Ends an upset.
using Repair = std::function<void()>;

struct Upset {
  Repair repair;
  // It is repaired no sooner: a cut of the peer link lasts long enough for both to take control.
  Time shortest;
  // No later either, if it is set: what it arranged to come later counts on that.
  std::optional<Time> longest;
};

// Begins one, chosen at random. Any number may overlap.
Upset BeginUpset(Station& station);

// Uploads a frame configuration to both controllers and has them read it. The rack must be sound.
// Returns what went wrong, if either refuses.
[[nodiscard]] std::optional<std::string> UploadConfiguration(Station& station);

// In master mode: uploads a router00.zeld that leaves the other band of inputs unmapped to both
// controllers, and asks each system controller to reload. Returns what went wrong, if either
// refuses the file.
[[nodiscard]] std::optional<std::string> UploadRouterMap(Station& station);

}  // namespace zor::test
