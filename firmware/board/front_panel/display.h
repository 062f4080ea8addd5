// The four-character front display. Longer texts scroll; they are cut to 63 characters.
// It works before the kernel runs, and from any thread afterwards.
#pragma once

#include <string_view>

namespace zor {

// Sets the pins and the display up and shows "ZOR 3G".
void frontDisplayInit();

// Sets the main text and shows it at once.
void frontDisplayText(std::string_view text);

// Shows a text once; then the main text returns.
void frontDisplayMessage(std::string_view text);

// Scrolls and redraws. Call once per pass of the main loop.
void frontDisplayTick();

}  // namespace zor
