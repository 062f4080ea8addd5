// Console lines that start with the time of day and the name of the thread. The checking lock and
// the network stack report through them.
#pragma once

#include <cstdarg>

namespace zor {

[[gnu::format(printf, 1, 2)]] void net_debug_printf(const char* format, ...);
[[gnu::format(printf, 1, 0)]] void net_debug_vprintf(const char* format, va_list arguments);

}  // namespace zor
