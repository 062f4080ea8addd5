// Fatal errors. These are for broken invariants, never for bad input: each one ends in a reset.
// Any folder may call them; the kernel supplies them (kernel/panic.cc).
#pragma once

namespace zor {

// Prints the message, the thread table and a traceback, and resets the board.
[[noreturn, gnu::format(printf, 1, 2)]] void panic(const char* format, ...);

[[noreturn]] void assert_fail_func(const char* file, int line, const char* function,
                                   const char* expression);
[[noreturn]] void assert_fail(const char* file, int line, const char* expression);
[[noreturn]] void abort();

}  // namespace zor

// Panics unless `condition` holds, reporting it as `text`.
#define ZOR_ASSERT_AS(condition, text) \
  (__builtin_expect(!!(condition), 1)  \
       ? void()                        \
       : ::zor::assert_fail_func(__FILE__, __LINE__, __PRETTY_FUNCTION__, text))

// Panics unless `condition` holds. It is checked in every build.
#define ZOR_ASSERT(condition) ZOR_ASSERT_AS(condition, #condition)
