// The four timing planes, which tell the cards where in the picture to switch.
#pragma once

#include <cstdint>

namespace zor {

inline constexpr int kTimingPlanes = 4;

// The standard reported for a format code that names none: an offset in microseconds.
inline constexpr uint32_t kManualTimingStandard = 6;

struct TimingPlaneStatus {
  bool active;            // no lower plane has the same settings
  uint32_t reference;     // 0 "625", 1 "525", 2 "60Hz"
  uint32_t scan;          // 0 interlaced, 1 progressive
  uint32_t switch_point;  // 0 frame, 1 field
  uint32_t standard;      // 0 to 11, decoded from the format code
  uint32_t format_code;

  bool operator==(const TimingPlaneStatus&) const = default;
};

// Writes the defaults: 625, 720p 50 Hz, 525 and 720p 59.94 Hz.
void initTimingPlanes();

// Reads plane 0 to 3 back from the FPGA.
TimingPlaneStatus readTimingPlane(int plane);

void showTimingPlanes();

}  // namespace zor
