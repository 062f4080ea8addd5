// The external hardware watchdog. Letting it run out is the only way to reset the board.
#pragma once

#include "kernel/board_support.h"  // watchdogKick

namespace zor {

// Sets the pin up and starts serving.
void watchdogEnable();

// Stops serving, so that the board resets within about two seconds. Returns at once.
void watchdogStop();

}  // namespace zor
