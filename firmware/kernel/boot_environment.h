// The variables that the boot loader passes.
#pragma once

#include <span>

namespace zor {

// Texts of the form NAME=VALUE, ending with a null pointer.
extern const char* const* environ;

// The value of the first variable of that name; null when there is none.
const char* bootenv_get(const char* name);
inline const char* getenv(const char* name) { return bootenv_get(name); }

// Copies the value into `buffer`, terminated only if there is room. Returns the buffer, or null
// when the variable is not set.
char* bootenv_copy(const char* name, std::span<char> buffer);

}  // namespace zor
