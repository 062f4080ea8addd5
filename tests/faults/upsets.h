// What goes wrong in a fault run.
#pragma once

#include <functional>

#include "tests/faults/station.h"

namespace zor::test {

// Ends an upset.
using Repair = std::function<void()>;

// Begins one, chosen at random. Any number may overlap.
Repair BeginUpset(Station& station);

// Uploads a frame configuration to both controllers and has them read it. The rack must be sound.
// Returns false if either refuses.
[[nodiscard]] bool UploadConfiguration(Station& station);

}  // namespace zor::test
