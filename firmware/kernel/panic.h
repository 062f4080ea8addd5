// The end of the line. panic and the assertions are declared in base/assert.h.
#pragma once

#include <cstdarg>

#include "base/assert.h"

namespace zor {

[[noreturn]] void vpanic(const char* format, va_list args);

// Prints the caller's chain of stack frames.
void kthread_traceback();

}  // namespace zor
