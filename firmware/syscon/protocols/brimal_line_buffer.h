// Collects Brimal lines from a byte stream. Every byte counts, line feeds too; a backspace takes
// back the one before it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "syscon/protocols/brimal_fields.h"

namespace zor {

class BrimalLineBuffer {
 public:
  static constexpr size_t kCapacity = 256;  // With the CR.

  // Returns the line that `byte` completes, valid until the next call. A line that did not fit is
  // returned empty, so that no part of it can be taken for a message.
  std::optional<std::string_view> Feed(char byte) {
    if (length_ < kCapacity) text_[length_] = byte;
    if (byte == kBrimalLineEnd) {
      const std::string_view line(text_.data(), length_ < kCapacity ? length_ + 1 : 0);
      Clear();
      return line;
    }
    if (byte == '\b') {
      if (length_ != 0) --length_;
    } else if (length_ != SIZE_MAX) {
      ++length_;
    }
    return std::nullopt;
  }

  void Clear() { length_ = 0; }
  bool IsMidLine() const { return length_ != 0; }

 private:
  std::array<char, kCapacity> text_{};
  size_t length_ = 0;  // Counts on beyond the capacity.
};

}  // namespace zor
