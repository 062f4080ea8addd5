// The buzzer. Any thread may start or stop it; the main loop's buzzerUpdate() drives it.
#pragma once

#include <chrono>

namespace zor {

void buzzerInit();

void buzzerOn();
void buzzerOff();
void buzzerOnFor(std::chrono::milliseconds time);

// Call once per pass of the main loop.
void buzzerUpdate();

}  // namespace zor
