#include "storage/fat/fat_env.h"

#include <cstdarg>

#include "base/format.h"

namespace zor {
namespace {

constexpr size_t kMaxLine = 128;
constexpr FileTime kFatEpoch{1980, 1, 1, 0, 0, 0};

FatEnvironment surroundings;

}  // namespace

void SetFatEnvironment(const FatEnvironment& environment) { surroundings = environment; }

void FatPrint(const char* format, ...) {
  if (surroundings.print == nullptr) return;
  char line[kMaxLine];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  surroundings.print(line);
}

FileTime FatNow() { return surroundings.now != nullptr ? surroundings.now() : kFatEpoch; }

}  // namespace zor
