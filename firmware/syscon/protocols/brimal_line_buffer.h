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
    if (lineLength < kCapacity) text_[lineLength] = byte;
    if (byte == kBrimalLineEnd) {
      const std::string_view line(text_.data(), lineLength < kCapacity ? lineLength + 1 : 0);
      Clear();
      return line;
    }
    if (byte == '\b') {
      if (lineLength != 0) --lineLength;
    } else if (lineLength != SIZE_MAX) {
      ++lineLength;
    }
    return std::nullopt;
  }

  void Clear() { lineLength = 0; }
  bool IsMidLine() const { return lineLength != 0; }

 private:
  std::array<char, kCapacity> text_{};
  size_t lineLength = 0;  // Counts on beyond the capacity.
};

}  // namespace zor
