// Engineering self tests of the video paths. They take over the outputs they test,
// and tell two sources apart by their standards, which therefore must differ.
// Both block the caller for seconds at every step.
#pragma once

#include <cstdint>

namespace zor {

class CZORRouter;

// Routes two sources to all outputs in alternating blocks of growing size, and
// checks every output after each step. False when it stopped at a video error.
bool VideoPathTest(CZORRouter& router, uint16_t source_a, uint16_t source_b, bool stop_on_error);

// Gives each output of a range in turn source A and the rest source B.
void SystemMappingTest(CZORRouter& router, uint16_t source_a, uint16_t source_b, uint16_t first,
                       uint16_t last);

}  // namespace zor
