// Paths of configuration files on the card, and fixed fields of terminated text.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace zor {

// A directory or a file name.
using TPathPart = std::array<char, 256>;

// Stores as much of `text` as fits before a terminator, and clears the rest of the field.
template <size_t kSize>
void StoreText(std::array<char, kSize>& field, std::string_view text) {
  field.fill('\0');
  std::copy_n(text.begin(), std::min(text.size(), kSize - 1), field.begin());
}

// A directory (which ends in its separator) and a file name, joined.
class CardPath {
 public:
  CardPath(std::string_view directory, std::string_view file_name) {
    char* end = text_.data();
    for (const std::string_view part : {directory, file_name}) {
      end = std::copy_n(part.begin(), std::min(part.size(), kMaxPart), end);
    }
    *end = '\0';
  }

  const char* c_str() const { return text_.data(); }

 private:
  static constexpr size_t kMaxPart = sizeof(TPathPart) - 1;

  std::array<char, 2 * kMaxPart + 1> text_;
};

}  // namespace zor
