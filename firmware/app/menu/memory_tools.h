// Reading, writing and testing a memory from the menu: the same for the battery SRAM and for the
// timekeeper's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zor {

struct MenuMemory {
  uint32_t size;  // In locations.
  int bits;       // Of one location: 8 or 16.
  uint32_t (*read)(uint32_t offset);
  void (*write)(uint32_t offset, uint32_t value);
  const char* offset_noun;  // What the prompt calls an offset,
  size_t offset_digits;     // and how long one may be.
  void (*report_mismatch)(unsigned offset, unsigned written, unsigned read);
};

// Each asks for an offset, and does nothing for one beyond the end.
void ReadLocation(const MenuMemory& memory);
void WriteLocation(const MenuMemory& memory);

// Overwrites every location with a counting pattern, reads it back and prints the verdict.
void RunPatternTest(const MenuMemory& memory);

}  // namespace zor
