// All that the FAT code needs from its surroundings besides the medium: a console and a clock.
// Without them it is silent and dates everything 1 January 1980.
#pragma once

#include "storage/file_stat.h"

namespace zor {

struct FatEnvironment {
  void (*print)(const char* text);
  FileTime (*now)();
};

void SetFatEnvironment(const FatEnvironment& environment);

[[gnu::format(printf, 1, 2)]] void FatPrint(const char* format, ...);
FileTime FatNow();

}  // namespace zor
