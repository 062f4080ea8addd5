#include "base/text.h"

#include <algorithm>

namespace zor {
namespace {

struct ScannedNumber {
  uint64_t magnitude = 0;  // Stops growing just above UINT32_MAX.
  bool negative = false;
  bool has_digits = false;

  int64_t value() const {
    return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  }
};

// Removes a sign, a base prefix and digits from the front of `text`.
ScannedNumber Scan(std::string_view& text, unsigned base) {
  ScannedNumber number;
  number.negative = text.starts_with('-');
  if (number.negative || text.starts_with('+')) text.remove_prefix(1);

  if ((base == kBaseFromPrefix || base == 16) && text.size() > 2 &&
      StartsWithIgnoringCase(text, "0x") && DigitValue(text[2], 16)) {
    text.remove_prefix(2);
    base = 16;
  } else if (base == kBaseFromPrefix) {
    base = text.starts_with('0') ? 8 : 10;
  }

  for (; !text.empty(); text.remove_prefix(1)) {
    const std::optional<unsigned> digit = DigitValue(text.front(), base);
    if (!digit) break;
    number.magnitude = std::min(number.magnitude * base + *digit, uint64_t{UINT32_MAX} + 1);
    number.has_digits = true;
  }
  return number;
}

void SkipSpace(std::string_view& text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
}

template <typename T>
std::optional<T> ParseWhole(std::string_view text, unsigned base, int64_t low, int64_t high) {
  const ScannedNumber number = Scan(text, base);
  if (!number.has_digits || !text.empty()) return std::nullopt;
  if (number.value() < low || number.value() > high) return std::nullopt;
  return static_cast<T>(number.value());
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithIgnoringCase(a, b);
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return ToUpper(a) == ToUpper(b); });
}

void MakeUpper(std::span<char> text) {
  for (char& c : text) c = ToUpper(c);
}

std::string_view Trim(std::string_view text) {
  SkipSpace(text);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view BoundedText(const char* text, size_t limit) {
  size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return {text, length};
}

size_t CopyText(std::span<char> buffer, std::string_view text) {
  if (buffer.empty()) return 0;
  const size_t count = std::min(text.size(), buffer.size() - 1);
  std::copy_n(text.begin(), count, buffer.begin());
  buffer[count] = '\0';
  return count;
}

std::string_view TakeUntil(std::string_view& text, char separator) {
  const size_t length = std::min(text.find(separator), text.size());
  const std::string_view taken(text.data(), length);
  text.remove_prefix(std::min(length + 1, text.size()));
  return taken;
}

size_t splitArgs(std::string_view line, std::span<std::string_view> args) {
  size_t count = 0;
  while (count < args.size()) {
    while (line.starts_with(' ')) line.remove_prefix(1);
    if (line.empty()) break;
    args[count] = count + 1 == args.size() ? line : TakeUntil(line, ' ');
    ++count;
  }
  return count;
}

std::optional<uint32_t> ParseUnsigned(std::string_view text, unsigned base) {
  if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  return ParseWhole<uint32_t>(text, base, 0, UINT32_MAX);
}

std::optional<int32_t> ParseSigned(std::string_view text, unsigned base) {
  return ParseWhole<int32_t>(text, base, INT32_MIN, INT32_MAX);
}

uint32_t TakeUnsigned(std::string_view& text, unsigned base) {
  std::string_view rest = text;
  SkipSpace(rest);
  const ScannedNumber number = Scan(rest, base);
  if (number.has_digits) text = rest;
  return number.magnitude > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(number.value());
}

uint32_t LeadingUnsigned(std::string_view text, unsigned base) { return TakeUnsigned(text, base); }

int32_t LeadingSigned(std::string_view text, unsigned base) {
  SkipSpace(text);
  return static_cast<int32_t>(std::clamp<int64_t>(Scan(text, base).value(), INT32_MIN, INT32_MAX));
}

}  // namespace zor
