// The two video references: their frame indexes, which input feeds each, and their LEDs.
// REF50 counts frames 0 to 24, REF60 counts 0 to 29.
#pragma once

#include <cstdint>

#include "base/hook.h"

namespace zor {

enum class FrameReference : uint8_t { kRef50 = 0, kRef60 = 1 };

// The index of the current frame. If the hardware's index freezes, software counts on.
uint16_t currentRef50();
uint16_t currentRef60();

// Aligns the software indexes with the peer controller's. kNoFrameIndex leaves one alone.
inline constexpr uint8_t kNoFrameIndex = 0xff;
void checkReferences(uint8_t index50, uint8_t index60);

// Makes this controller's frame count the one that both controllers follow, or not.
void setFrameSyncMaster(bool on);

// Returns the reference that the active configuration gives timing plane 0 to 3: 0 for 50 Hz, 1
// for 60 Hz, anything else for none. While it is unset no reference counts as needed.
extern Hook<int(int plane)> timing_plane_reference_hook;

// Supervises the reference inputs, drives their LEDs and feeds each reference from a suitable
// input. Call once per pass of the main loop.
void updateStatusLeds();

// Prints what is on each input and what feeds each reference. Returns 0.
int showReferences();

// For the interrupt routine: takes the new frame's index at a sync pulse.
void AdvanceFrameIndex(FrameReference reference);

}  // namespace zor
