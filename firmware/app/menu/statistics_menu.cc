// "Runtime Statistics": versions, and what the FPGA says of references and timing.
#include "app/menu/submenus.h"
#include "base/version.h"
#include "board/fpga/references.h"
#include "board/fpga/registers.h"
#include "board/fpga/timing_planes.h"
#include "kernel/console.h"

namespace zor {
namespace {

void ShowSoftwareVersion() {
  printf("S/W ver. %u.%u %s\n", kVersionMajor, kVersionMinor, kBuildTag);
}

void ShowFpgaVersion() {
  constexpr uint32_t kVersionBits = 0x3ff;
  // The version is the low ten bits, counted in hundredths: 213 prints as 2.13, and the largest
  // possible value, 1023, as 10.23. The mask keeps the register's other bits out of the number.
  const unsigned version = FpgaRead(FPGA_VERSION) & kVersionBits;
  printf("F/W ver. %u.%u\n", version / 100, version % 100);
}

void ShowScratchRegisters() {
  constexpr int kScratchRegisters = 4;
  puts("Scratch Register Dump");
  for (int i = 0; i < kScratchRegisters; ++i) {
    // The registers are indexed from 0 but shown from 1, so "Scratch Register 1" is index 0.
    printf("Scratch Register %d = 0x%04x\n", i + 1, unsigned{FpgaRead(FPGA_SCRATCH, i)});
  }
}

// These entries only display something, so the menu needs no function for saving.
constexpr MenuNode kEntries[] = {
    Action("View Software Version", ShowSoftwareVersion),
    Action("View FPGA Information", ShowFpgaVersion),
    Action("View FPGA Scratch Registers", ShowScratchRegisters),
    Action("View Timing Plane Configuration", showTimingPlanes),
    Action("Show current reference standards", [] { showReferences(); }),
};

}  // namespace

constexpr MenuNode kStatisticsMenu = Submenu("Runtime Statistics - Engineering Only", kEntries);

}  // namespace zor
