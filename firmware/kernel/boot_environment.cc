#include "kernel/boot_environment.h"

#include <algorithm>
#include <string_view>

#include "base/text.h"

namespace zor {

const char* const* environ;

const char* bootenv_get(const char* name) {
  const std::string_view wanted = name;
  for (const char* const* entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::string_view(*entry).starts_with(wanted) && (*entry)[wanted.size()] == '=') {
      return *entry + wanted.size() + 1;
    }
  }
  return nullptr;
}

char* bootenv_copy(const char* name, std::span<char> buffer) {
  const char* const value = bootenv_get(name);
  if (value == nullptr) return nullptr;
  const std::string_view text = BoundedText(value, buffer.size());
  std::fill(std::copy(text.begin(), text.end(), buffer.begin()), buffer.end(), '\0');
  return buffer.data();
}

}  // namespace zor
