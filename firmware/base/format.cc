/*
 * Turns a printf-style format and its arguments into pieces of text, which go to a sink one after
 * another, so no buffer for the whole result is needed. A Formatter walks the format once: literal
 * text goes straight out, and each percent sign is parsed into a Field that steers the conversion
 * of the next argument. Numbers are built backwards in a small buffer, then all padded output
 * meets in one place that adds sign, zeros and blanks. The buffer-filling functions are sinks on
 * top of the same path, and the length returned counts everything sent to the sink, whether or not
 * it was kept.
 */
#include "base/format.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/printed_address.h"
#include "base/text.h"

namespace zor {
namespace {

// Base 64 uses all of these, and the smaller bases just the front.
constexpr std::string_view kLowerDigits =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/";
constexpr std::string_view kUpperDigits = "0123456789ABCDEF";
constexpr int kMaxFieldWidth = 4096;
constexpr int kDefaultDecimals = 6;
// Ten to this power still fits in the 64 bits of the scale.
constexpr int kMaxDecimals = 18;

enum class Length { kChar, kShort, kInt, kLong, kLongLong };

// What stands between the percent sign and the conversion letter.
struct Field {
  bool left_aligned = false;
  bool zero_padded = false;
  bool alternate = false;
  std::string_view positive_sign;
  int width = 0;
  // Negative means that none was given. That differs from 0, which prints a zero value as no
  // digits at all.
  int precision = -1;
  Length length = Length::kInt;
};

// Digits, built from the last one backwards.
class DigitBuffer {
 public:
  void Prepend(char c) { characters_[--start_] = c; }
  // Writes at least `at_least` digits, with zeros in front. With 0, a value of 0 writes nothing.
  void PrependNumber(uint64_t value, unsigned base, std::string_view digits, int at_least) {
    // A 64-bit division is a library call on the board, and most numbers don't need it.
    for (; value > UINT32_MAX; value /= base, --at_least) Prepend(digits[value % base]);
    for (auto small = static_cast<uint32_t>(value); small != 0 || at_least > 0; --at_least) {
      Prepend(digits[small % base]);
      small /= base;
    }
  }
  std::string_view text() const { return {characters_.data() + start_, kSize - start_}; }

 private:
  // Room for the longest number, 64 bits in base 2. Zeros asked for by an integer's precision are
  // sent separately and take no space here.
  static constexpr size_t kSize = 64;
  std::array<char, kSize> characters_;
  size_t start_ = kSize;
};

class Formatter {
 public:
  Formatter(FunctionRef<void(std::string_view)> sink, const char* format, va_list args)
      : sink_(sink), next_(format) {
    // Works on its own copy, which the destructor must end; the caller still ends the original.
    va_copy(args_, args);
  }
  ~Formatter() { va_end(args_); }

  int Run() {
    while (*next_ != '\0') {
      const char* literal = next_;
      while (*next_ != '\0' && *next_ != '%') ++next_;
      Emit({literal, next_});
      // Fails only at the end of the format, where the literal text ran out without a percent
      // sign.
      if (!Accept('%')) break;
      const Field field = ParseField();
      // A format that ends inside a field prints nothing for it.
      if (*next_ != '\0') Convert(*next_++, field);
    }
    return count_;
  }

 private:
  bool Accept(char c) {
    if (*next_ != c) return false;
    ++next_;
    return true;
  }

  int ParseCount() {
    // The lower limit keeps a negative width from overflowing when ParseField changes its sign.
    if (Accept('*')) return std::max(va_arg(args_, int), -kMaxFieldWidth);
    int count = 0;
    while (IsDigit(*next_)) count = std::min(count * 10 + (*next_++ - '0'), kMaxFieldWidth);
    return count;
  }

  Length ParseLength() {
    if (Accept('h')) return Accept('h') ? Length::kChar : Length::kShort;
    if (Accept('l')) return Accept('l') ? Length::kLongLong : Length::kLong;
    return Accept('q') ? Length::kLongLong : Length::kInt;
  }

  Field ParseField() {
    Field field;
    for (;;) {
      if (Accept('-')) {
        field.left_aligned = true;
      } else if (Accept('0')) {
        field.zero_padded = true;
      } else if (Accept('#')) {
        field.alternate = true;
      } else if (Accept('+')) {
        field.positive_sign = "+";
      } else if (Accept(' ')) {
        // A plus sign wins over a blank, in whichever order they stand.
        if (field.positive_sign.empty()) field.positive_sign = " ";
      } else {
        break;
      }
    }
    // The loop above has taken any leading zeros as flags, so "%08x" arrives here with just the 8.
    field.width = ParseCount();
    if (field.width < 0) {
      field.left_aligned = true;
      field.width = -field.width;
    }
    if (Accept('.')) field.precision = ParseCount();
    field.length = ParseLength();
    return field;
  }

  int64_t NextSigned(Length length) {
    if (length == Length::kLongLong) return va_arg(args_, long long);
    if (length == Length::kLong) return va_arg(args_, long);
    // Variable arguments shorter than an int are passed as an int, so they are fetched as one and
    // then cut to size: 300 under "%hhd" prints 44.
    const int value = va_arg(args_, int);
    if (length == Length::kShort) return static_cast<int16_t>(value);
    return length == Length::kChar ? static_cast<int8_t>(value) : value;
  }

  uint64_t NextUnsigned(Length length) {
    if (length == Length::kLongLong) return va_arg(args_, unsigned long long);
    if (length == Length::kLong) return va_arg(args_, unsigned long);
    const unsigned value = va_arg(args_, unsigned);
    if (length == Length::kShort) return static_cast<uint16_t>(value);
    return length == Length::kChar ? static_cast<uint8_t>(value) : value;
  }

  void Convert(char conversion, const Field& field) {
    switch (conversion) {
      case 'd':
      case 'i':
        return EmitSigned(field);
      case 'u':
        return EmitUnsigned(field, 10, "");
      case 'o':
        return EmitUnsigned(field, 8, "0");
      case 'x':
        return EmitUnsigned(field, 16, "0x");
      case 'X':
        return EmitUnsigned(field, 16, "0X", kUpperDigits);
      case 'b':
        return EmitUnsigned(field, 2, "0b");
      // A conversion to base 64 here, not the size_t length of standard C.
      case 'z':
        return EmitUnsigned(field, 64, "");
      case 'p':
        return EmitInteger(field, "0x", PrintedAddress(va_arg(args_, void*)), 16);
      case 'f':
        return EmitFixedPoint(field);
      case 's':
        return EmitString(field);
      case 'c':
        // The parameter is reused as storage, so that the view has a character to point at. A zero
        // character is sent like any other.
        conversion = static_cast<char>(va_arg(args_, int));
        return EmitField(field, "", 0, {&conversion, 1});
      // This also serves "%%". An unknown letter prints as itself and takes no argument.
      default:
        return Emit({&conversion, 1});
    }
  }

  void EmitString(const Field& field) {
    const char* text = va_arg(args_, const char*);
    if (text == nullptr) text = "(null)";
    // Strings pass no zeros, so the 0 flag has no effect on them and they are padded with blanks.
    EmitField(field, "", 0, field.precision < 0 ? text : BoundedText(text, field.precision));
  }

  void EmitSigned(const Field& field) {
    const int64_t value = NextSigned(field.length);
    const auto bits = static_cast<uint64_t>(value);
    // Negated as an unsigned number, which also works for the lowest int64_t, whose positive value
    // does not fit the signed type.
    EmitInteger(field, value < 0 ? "-" : field.positive_sign, value < 0 ? -bits : bits, 10);
  }

  void EmitUnsigned(const Field& field, unsigned base, std::string_view alternate_prefix,
                    std::string_view digits = kLowerDigits) {
    const uint64_t value = NextUnsigned(field.length);
    EmitInteger(field, field.alternate && value != 0 ? alternate_prefix : "", value, base, digits);
  }

  void EmitInteger(const Field& field, std::string_view prefix, uint64_t value, unsigned base,
                   std::string_view digits = kLowerDigits) {
    DigitBuffer number;
    number.PrependNumber(value, base, digits, field.precision == 0 ? 0 : 1);
    // A precision overrides the 0 flag: 42 under "%08.5d" gets three zeros, and blanks fill the
    // rest. The result is negative when there are already enough digits, and then counts as none.
    const int zeros = field.precision >= 0 ? field.precision - Size(number.text())
                                           : ZeroPadding(field, prefix, number.text());
    EmitField(field, prefix, zeros, number.text());
  }

  // Not inlined, so that only threads which print a fraction claim the floating-point unit.
  [[gnu::noinline]] void EmitFixedPoint(const Field& field) {
    double value = va_arg(args_, double);
    const std::string_view sign = value < 0 ? "-" : field.positive_sign;
    if (value < 0) value = -value;
    // Written as a negation so that NaN, which fails every comparison, is caught too. The limit
    // keeps the whole part within a uint64_t; anything from there up prints as "inf".
    if (!(value < 1e19)) return EmitField(field, sign, 0, __builtin_isnan(value) ? "nan" : "inf");

    const int decimals =
        field.precision < 0 ? kDefaultDecimals : std::min(field.precision, kMaxDecimals);
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const auto whole = static_cast<uint64_t>(value);
    const double scaled_fraction =
        __builtin_fabs(value - static_cast<double>(whole)) * static_cast<double>(scale);
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): the fraction is not negative.
    const auto fraction = static_cast<uint64_t>(scaled_fraction + 0.5);

    DigitBuffer number;
    // Rounding may carry into the whole part. For 1.999 under "%.2f" the fraction becomes 100, so
    // the remainder gives "00" and the quotient raises 1 to 2: "2.00". With no decimals the scale
    // is 1, so this writes nothing and the carry alone does the rounding.
    number.PrependNumber(fraction % scale, 10, kLowerDigits, decimals);
    if (decimals > 0) number.Prepend('.');
    number.PrependNumber(whole + fraction / scale, 10, kLowerDigits, 1);
    EmitField(field, sign, ZeroPadding(field, sign, number.text()), number.text());
  }

  static int Size(std::string_view text) { return static_cast<int>(text.size()); }

  static int ZeroPadding(const Field& field, std::string_view prefix, std::string_view body) {
    // Zeros fill the width after the sign: -42 under "%06d" needs 6 - 1 - 2 = 3 and prints
    // "-00042". Left alignment cancels them.
    return field.zero_padded && !field.left_aligned ? field.width - Size(prefix) - Size(body) : 0;
  }

  void EmitField(const Field& field, std::string_view prefix, int zeros, std::string_view body) {
    // For -5 under "%8.3d" this is 8 - 1 - 2 - 1 = 4 blanks, ahead of "-005". A field wider than
    // its width gives a negative count, which Repeat ignores, so nothing is cut.
    const int blanks = field.width - Size(prefix) - std::max(zeros, 0) - Size(body);
    if (!field.left_aligned) Repeat(" ", blanks);
    Emit(prefix);
    Repeat("0", zeros);
    Emit(body);
    if (field.left_aligned) Repeat(" ", blanks);
  }

  void Repeat(std::string_view text, int count) {
    for (; count > 0; --count) Emit(text);
  }

  void Emit(std::string_view text) {
    // The sink is never called with an empty piece.
    if (text.empty()) return;
    sink_(text);
    count_ += Size(text);
  }

  FunctionRef<void(std::string_view)> sink_;
  const char* next_;
  va_list args_;
  int count_ = 0;
};

}  // namespace

int FormatTo(FunctionRef<void(std::string_view)> sink, const char* format, va_list args) {
  return Formatter(sink, format, args).Run();
}

int vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
  size_t used = 0;
  // A format that yields no text never calls the sink, so the empty string is stored up front.
  if (size != 0) buffer[0] = '\0';
  return FormatTo(
      [&](std::string_view piece) {
        // Text that no longer fits is dropped, but the formatter still counts it, so a result of
        // `size` or more tells the caller that the text was cut.
        used += CopyText({buffer + used, size - used}, piece);
      },
      format, args);
}

int snprintf(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = zor::vsnprintf(buffer, size, format, args);
  va_end(args);
  return length;
}

}  // namespace zor
