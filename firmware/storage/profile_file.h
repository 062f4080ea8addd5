// The file on the CompactFlash card that takes a profiler's output. There is one, for one thread
// at a time.
#pragma once

#include "base/bytes.h"

namespace zor {

inline constexpr char kProfileFilePath[] = "[cflash]/gmon.out";

// Removes the last run's file and starts an empty one. False without a card.
bool OpenProfileFile();
// Appends `bytes`. False if the file is not open or did not take them all.
bool WriteProfileFile(ByteSpan bytes);
// True when all that was written is on the card.
bool CloseProfileFile();

}  // namespace zor
