#include "board/fpga/timing_planes.h"

#include <algorithm>
#include <array>

#include "board/fpga/registers.h"
#include "kernel/console.h"

namespace zor {
namespace {

struct Standard {
  const char* name;
  uint32_t format_code;
  bool true_60hz = false;
};

// By standard index.
constexpr std::array<Standard, 12> kStandards = {{
    {"625", 0x160},
    {"525", 0x19d},
    {"720p 50Hz", 0xac},
    {"720p 59.94Hz", 0x91},
    {"1080i 50Hz", 0xe3},
    {"1080i 59.94Hz", 0xc0},
    {"Manual", 0},
    {"720p 60Hz", 0x90, true},
    {"1080i 60Hz", 0xc1, true},
    {"1080p 50Hz", 0xb2},
    {"1080p 59.94Hz", 0x60},
    {"1080p 60Hz", 0x61, true},
}};

constexpr std::array kReferenceNames = {"625", "525", "60Hz"};
constexpr uint32_t kTrue60HzReference = 2;
constexpr std::array kScanNames = {"Interlaced ", "Progressive"};
constexpr std::array kSwitchPointNames = {"Frame", "Field"};

TimingPlaneStatus Decode(int plane) {
  const uint32_t code = FpgaRead(FPGA_PLANE_FORMAT, plane);
  const auto found = std::ranges::find(kStandards, code, &Standard::format_code);
  const uint32_t standard = found == kStandards.end()
                                ? kManualTimingStandard
                                : static_cast<uint32_t>(found - kStandards.begin());
  return {
      .active = true,
      .reference = kStandards[standard].true_60hz ? kTrue60HzReference
                                                  : FpgaRead(FPGA_PLANE_REFERENCE, plane),
      .scan = FpgaRead(FPGA_PLANE_SCAN, plane),
      .switch_point = FpgaRead(FPGA_PLANE_SWITCH_POINT, plane),
      .standard = standard,
      .format_code = code,
  };
}

template <size_t N>
const char* NameOr(const std::array<const char*, N>& names, uint32_t value, const char* unknown) {
  return value < N ? names[value] : unknown;
}

}  // namespace

void initTimingPlanes() {
  struct Defaults {
    uint32_t reference;
    uint32_t scan;
    uint32_t standard;
  };
  constexpr Defaults kDefaults[kTimingPlanes] = {{0, 0, 0}, {0, 1, 2}, {1, 0, 1}, {1, 1, 3}};
  for (uint32_t plane = 0; plane < kTimingPlanes; ++plane) {
    FpgaWrite(FPGA_PLANE_REFERENCE, plane, kDefaults[plane].reference);
    FpgaWrite(FPGA_PLANE_SCAN, plane, kDefaults[plane].scan);
    FpgaWrite(FPGA_PLANE_FORMAT, plane, kStandards[kDefaults[plane].standard].format_code);
    FpgaWrite(FPGA_PLANE_SWITCH_POINT, plane, 0);
  }
}

TimingPlaneStatus readTimingPlane(int plane) {
  TimingPlaneStatus status = Decode(plane);
  for (int lower = 0; lower < plane && status.active; ++lower) {
    status.active = Decode(lower) != status;
  }
  return status;
}

void showTimingPlanes() {
  puts("Timing Plane Information\nPlane Active Reference     Format    Switch Point   Offset");
  for (int plane = 0; plane < kTimingPlanes; ++plane) {
    const TimingPlaneStatus status = readTimingPlane(plane);
    printf("  %d  %s", plane + 1, status.active ? " yes " : " no  ");
    if (status.reference < kReferenceNames.size()) {
      printf("     %-4s   ", kReferenceNames[status.reference]);
    } else {
      printf("     ---   ");
    }
    printf("   %s  ", NameOr(kScanNames, status.scan, "-----------"));
    printf("  %s     ", NameOr(kSwitchPointNames, status.switch_point, "-----"));
    if (status.standard == kManualTimingStandard) {
      printf("  %d microseconds\n", static_cast<int>(status.format_code));
    } else {
      printf("  %s\n", kStandards[status.standard].name);
    }
  }
}

}  // namespace zor
