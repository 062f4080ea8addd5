#include "syscon/protocols/brimal_fields.h"

#include <optional>

#include "base/text.h"

namespace zor {
namespace {

constexpr unsigned kDecimal = 10;
constexpr unsigned kHexadecimal = 16;
constexpr size_t kMaxDecimalDigits = 5;
constexpr size_t kMaxHexDigits = 8;  // 32 bits.
constexpr size_t kAnyLength = SIZE_MAX;

bool IsDigitOf(std::string_view cursor, size_t at, unsigned base) {
  return at < cursor.size() && DigitValue(cursor[at], base).has_value();
}

// Reads up to `limit` digits. When more follow, the number is longer than its field, and none is
// read: taking its first digits would give a number that the sender never meant.
std::optional<size_t> ParseDigits(std::string_view& cursor, unsigned base, size_t limit,
                                  uint32_t& value) {
  value = 0;
  size_t count = 0;
  for (; count < limit && IsDigitOf(cursor, count, base); ++count) {
    value = value * base + *DigitValue(cursor[count], base);
  }
  if (IsDigitOf(cursor, count, base)) return std::nullopt;
  cursor.remove_prefix(count);
  return count;
}

// A field of one digit or more.
bool ParseField(std::string_view& cursor, unsigned base, size_t limit, uint32_t& value) {
  return ParseDigits(cursor, base, limit, value).value_or(0) != 0;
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
  return ParseField(cursor, kDecimal, kMaxDecimalDigits, value);
}

bool BrimalParseNumber(std::string_view& cursor, uint32_t& value) {
  return BrimalParseDecimal(cursor, value) && value <= kBrimalMaxNumber;
}

bool BrimalParseHex(std::string_view& cursor, uint32_t& value) {
  return ParseField(cursor, kHexadecimal, kMaxHexDigits, value);
}

std::optional<uint32_t> BrimalParseArgument(std::string_view argument, EBrimalBase base) {
  const bool hex = base == EBrimalBase::kHexadecimal;
  const unsigned radix = hex ? kHexadecimal : kDecimal;
  const size_t limit = hex ? kMaxHexDigits : kMaxDecimalDigits;
  uint32_t value = 0;
  if (ParseDigits(argument, radix, limit, value).value_or(0) == 0) return std::nullopt;
  return value;
}

void BrimalParseNumbers(std::span<uint32_t> values, std::string_view& cursor) {
  for (uint32_t& value : values) {
    ParseDigits(cursor, kDecimal, kAnyLength, value);  // Never too long.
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
