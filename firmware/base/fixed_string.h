#pragma once

#include <array>
#include <cstdarg>
#include <string_view>

#include "base/format.h"
#include "base/text.h"

namespace zor {

// Terminated text of at most `Capacity` characters, held in place. What does not fit is cut off,
// and the operation that cut it returns false. All-zero memory is an empty string.
template <size_t Capacity>
class FixedString {
 public:
  constexpr FixedString() = default;
  explicit FixedString(std::string_view text) { Append(text); }

  FixedString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }

  bool Assign(std::string_view text) {
    size_ = 0;
    return Append(text);
  }

  bool Append(std::string_view text) {
    const size_t copied = CopyText(std::span(characters_).subspan(size_), text);
    size_ += copied;
    return copied == text.size();
  }
  bool Append(char c) { return Append({&c, 1}); }

  [[gnu::format(printf, 2, 3)]] bool AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool whole = AppendFormatList(format, args);
    va_end(args);
    return whole;
  }

  bool AppendFormatList(const char* format, va_list args) {
    bool whole = true;
    FormatTo([&](std::string_view piece) { whole = Append(piece) && whole; }, format, args);
    return whole;
  }

  // Keeps the first `size` characters.
  void Truncate(size_t size) {
    if (size < size_) size_ = size;
    characters_[size_] = '\0';
  }
  void clear() { Truncate(0); }

  const char* c_str() const { return characters_.data(); }
  std::string_view view() const { return {characters_.data(), size_}; }
  operator std::string_view() const { return view(); }  // NOLINT: a string is its text.
  std::span<char> characters() { return {characters_.data(), size_}; }
  char operator[](size_t index) const { return characters_[index]; }
  bool operator==(std::string_view text) const { return view() == text; }
  bool operator==(const FixedString& other) const { return view() == other.view(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == Capacity; }
  static constexpr size_t capacity() { return Capacity; }

 private:
  std::array<char, Capacity + 1> characters_{};
  size_t size_ = 0;
};

// Returns the formatted text, cut to `Capacity` characters.
template <size_t Capacity>
[[gnu::format(printf, 1, 2)]] FixedString<Capacity> Format(const char* format, ...) {
  FixedString<Capacity> text;
  va_list args;
  va_start(args, format);
  text.AppendFormatList(format, args);
  va_end(args);
  return text;
}

}  // namespace zor
