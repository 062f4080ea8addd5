#include "syscon/protocols/brimal_fields.h"

#include <optional>

#include "base/text.h"

namespace zor {
namespace {

constexpr unsigned kDecimal = 10;
constexpr unsigned kHexadecimal = 16;
constexpr size_t kMaxDecimalDigits = 5;
constexpr size_t kAnyLength = SIZE_MAX;

bool ParseDigits(std::string_view& cursor, unsigned base, size_t limit, uint32_t& value) {
  value = 0;
  size_t count = 0;
  for (; count < limit && count < cursor.size(); ++count) {
    const std::optional<unsigned> digit = DigitValue(cursor[count], base);
    if (!digit) break;
    value = value * base + *digit;
  }
  cursor.remove_prefix(count);
  return count != 0;
}

}  // namespace

bool BrimalSkip(std::string_view& cursor, std::string_view text) {
  if (!cursor.starts_with(text)) return false;
  cursor.remove_prefix(text.size());
  return true;
}

TLevel BrimalParseLevels(std::string_view& cursor) {
  TLevel levels = 0;
  for (; !cursor.empty() && IsUpper(cursor.front()); cursor.remove_prefix(1)) {
    levels |= LevelBit(static_cast<int>(kBrimalAlphabet.find(cursor.front())));
  }
  return levels;
}

bool BrimalParseDecimal(std::string_view& cursor, uint32_t& value) {
  return ParseDigits(cursor, kDecimal, kMaxDecimalDigits, value);
}

bool BrimalParseNumber(std::string_view& cursor, uint32_t& value) {
  return BrimalParseDecimal(cursor, value) && value <= kBrimalMaxNumber;
}

bool BrimalParseHex(std::string_view& cursor, uint32_t& value) {
  return ParseDigits(cursor, kHexadecimal, kAnyLength, value);
}

void BrimalParseNumbers(std::span<uint32_t> values, std::string_view& cursor) {
  for (uint32_t& value : values) {
    ParseDigits(cursor, kDecimal, kAnyLength, value);
    const char next = cursor.empty() ? '\0' : cursor.front();
    if (next == kBrimalLineEnd || next == '\0' || next == '.') return;
    cursor.remove_prefix(1);
  }
}

TBrimalLevelText BrimalFormatLevels(TLevel levels) {
  TBrimalLevelText letters;
  for (size_t level = 0; level < letters.capacity() && levels >> level != 0; ++level) {
    if (HasLevel(levels, static_cast<int>(level))) letters.Append(kBrimalAlphabet[level]);
  }
  return letters;
}

}  // namespace zor
