// The console session log: the last 24 KB of console output, kept in the timekeeper's NVRAM so that
// what led up to a reset can be read after it.
#pragma once

#include <string_view>

namespace zor {

// Keeps what the NVRAM holds as the previous session's log and begins a new one. Needs rtcInit.
void conslog_init();

// Records `text`. This is the console's write hook.
void conslog_tap(std::string_view text);

// Resumes or suspends recording.
void conslog_enable(bool enabled);

void conslog_show_previous();
void conslog_show_current();

// Empties the current log.
void conslog_reset();

}  // namespace zor
