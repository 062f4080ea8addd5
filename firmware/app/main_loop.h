#pragma once

namespace zor {

// The controller's housekeeping: one pass every few milliseconds, at a priority below everything
// that a take passes through.
[[noreturn]] void RunMainLoop();

}  // namespace zor
