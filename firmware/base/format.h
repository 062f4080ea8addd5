// The formatting engine behind every printf-style function.
//
// It knows the flags "-+ #0", width and precision (also as "*"), the lengths hh, h, l, ll and q
// (ll and q are 64-bit) and the conversions d i u o x X c s p f %, plus b (base 2) and z (base 64).
// Since z is a conversion, "%zu" is not a size: cast sizes to unsigned.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string_view>

#include "base/function_ref.h"

namespace zor {

// Hands the formatted text to `sink` piece by piece. Returns its length.
int FormatTo(FunctionRef<void(std::string_view)> sink, const char* format, va_list args);

// Formats into `buffer`, cutting the text to `size` - 1 characters and terminating it. Returns the
// length the whole text would have had.
[[gnu::format(printf, 3, 4)]] int snprintf(char* buffer, size_t size, const char* format, ...);
int vsnprintf(char* buffer, size_t size, const char* format, va_list args);

}  // namespace zor
