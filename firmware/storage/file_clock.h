// The time of day in the form that the file systems use.
#pragma once

#include "storage/file_stat.h"

namespace zor {

// The system's time of day, in UTC.
FileTime FileTimeNow();
// What the timekeeper chip says.
FileTime FileTimeFromClockChip();

}  // namespace zor
