// Text and number helpers. Character classes are plain 7-bit ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zor {

constexpr bool IsDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool IsUpper(int c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsLower(int c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsAlpha(int c) { return IsUpper(c) || IsLower(c); }
constexpr bool IsAlnum(int c) { return IsAlpha(c) || IsDigit(c); }
constexpr bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool IsPrintable(int c) { return c >= ' ' && c <= '~'; }
constexpr char ToUpper(char c) { return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char ToLower(char c) { return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// The value of `c` as a digit of `base` (2 to 36, letters of either case), if it is one.
constexpr std::optional<unsigned> DigitValue(char c, unsigned base) {
  if (!IsAlnum(c)) return std::nullopt;
  const unsigned value = IsDigit(c) ? c - '0' : ToUpper(c) - 'A' + 10;
  return value < base ? std::optional(value) : std::nullopt;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);
void MakeUpper(std::span<char> text);

// `text` without the white space at its ends.
std::string_view Trim(std::string_view text);

// The characters before the first NUL, at most `limit`: for fields that may lack a terminator.
std::string_view BoundedText(const char* text, size_t limit);
inline std::string_view BoundedText(std::span<const char> field) {
  return BoundedText(field.data(), field.size());
}

// Copies as much of `text` as fits and terminates it. Returns the characters copied.
size_t CopyText(std::span<char> buffer, std::string_view text);

// Removes and returns what stands before the first `separator` of `text`, dropping the separator;
// all of it when there is none.
std::string_view TakeUntil(std::string_view& text, char separator);

// Splits `line` at blanks into at most `args.size()` arguments, the last of which runs to the end
// of the line, blanks included. Returns how many it found.
size_t splitArgs(std::string_view line, std::span<std::string_view> args);

// Base that follows the number's prefix: "0x" hexadecimal, "0" octal, otherwise decimal.
inline constexpr unsigned kBaseFromPrefix = 0;

// Strict conversions: the whole text must be one number that fits the result.
std::optional<uint32_t> ParseUnsigned(std::string_view text, unsigned base = 10);
std::optional<int32_t> ParseSigned(std::string_view text, unsigned base = 10);

// Lenient conversions: they skip leading white space, accept a sign, stop at the first other
// character, give 0 when there are no digits and saturate. TakeUnsigned also removes what it read.
uint32_t TakeUnsigned(std::string_view& text, unsigned base = 10);
uint32_t LeadingUnsigned(std::string_view text, unsigned base = 10);
int32_t LeadingSigned(std::string_view text, unsigned base = 10);

}  // namespace zor
