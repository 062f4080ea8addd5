// The front panel's buttons: take control, reset and show the frame name.
#pragma once

#include "base/hook.h"

namespace zor {

// The take-control button has been held for two seconds on a controller in standby.
extern Hook<void()> force_take_control_hook;

// Returns the active configuration's display text, for the frame-name button.
extern Hook<const char*()> frame_display_text_hook;

// Reads the buttons and acts on them. Call once per pass of the main loop.
void pollBoardStatus();

}  // namespace zor
