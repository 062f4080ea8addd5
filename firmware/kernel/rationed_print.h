// Console lines that outside input can cause at will, such as the report of a malformed packet. A
// line masks interrupts for some 3 ms, so at the sender's rate they would stop all switching.
#pragma once

#include <chrono>

namespace zor {

inline constexpr std::chrono::milliseconds kRationedPrintInterval{1000};

// printf, unless two rationed lines were printed in this interval: then this one is dropped.
[[gnu::format(printf, 1, 2)]] void rationed_printf(const char* format, ...);

// For a report of several lines, which then counts as one: whether it may be printed now.
bool TakePrintRation();

}  // namespace zor
