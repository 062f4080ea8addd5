// Two engineering tests that keep outputs switching, so that the switches can be watched on a
// picture monitor. The console menu sets them up and the main loop steps them.
#pragma once

#include <cstdint>

namespace zor {

// Outputs 1 to 576, in four blocks, each cycling through four sources.
struct OutputChop {
  uint32_t period_ms;  // 0 is off.
  uint64_t next_ms;    // 0 until the first step has been timed.
  uint8_t position;
};

// One output, alternating between two sources in step with a reference.
struct SourceSwitch {
  static constexpr uint32_t kOn50Hz = 1;

  uint32_t period_frames;  // 0 is off.
  uint32_t reference;      // kOn50Hz, or anything else for the 60 Hz reference.
  uint16_t output;         // These three count from 1.
  uint16_t source_one;
  uint16_t source_two;

  uint32_t countdown;
  uint16_t last_frame;
  bool on_source_two;
};

extern OutputChop output_chop;
extern SourceSwitch source_switch;

// Call each once per pass of the main loop.
void chopOutputs();
void switchRouteOnReference();

}  // namespace zor
