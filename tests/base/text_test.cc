/*
 * Checks the formatter, the fixed-size strings and the number and argument parsers. Standard
 * conversions are compared with the host's snprintf, so their expected text is not written out
 * here; the formatter's own conversions and the parsers are compared with literals. Much of the
 * input is at a limit: the ends of the integer types, buffers that are too short, and text that is
 * empty or malformed.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "base/decimal.h"
#include "base/fixed_string.h"

namespace zor {
namespace {

template <typename... Args>
std::string Formatted(const char* format, Args... args) {
  return std::string(Format<100>(format, args...));
}

TEST(Format, AgreesWithTheHostLibraryOnStandardConversions) {
  const auto check = [](const char* format, auto... args) {
    std::array<char, 100> expected;
    std::snprintf(expected.data(), expected.size(), format, args...);
    EXPECT_EQ(Formatted(format, args...), expected.data()) << format;
  };
  for (const char* format : {"%d", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%8.3d", "%.0d",
                             "%u", "%x", "%#x", "%08X", "%#o", "%hd", "%hhu", "100%%%i"}) {
    // 70000 does not fit the short conversions and must be reduced as the host does it: %hd gives
    // 4464 and %hhu gives 112. Zero under %.0d prints no digit at all.
    for (const int value : {0, 7, -42, 70000, INT32_MIN}) check(format, value);
  }
  for (const char* format : {"%s", "%8s", "%-8.2s|", "%.0s"}) check(format, "text");
  for (const char* format : {"%f", "%.0f", "%8.2f", "%08.1f", "%-7.1f|"}) {
    for (const double value : {0.0, 9.996, -41.27, 123456.789}) check(format, value);
  }
  check("%lld %llu %010llx", INT64_MIN, UINT64_MAX, 0x123456789LL);
  // A negative width argument means left alignment, so -4 with the value 1 gives the digit and
  // three blanks.
  check("%*.*s|%*d|%3c", 4, 2, "abc", -4, 1, 'x');
}

TEST(Format, HasItsOwnConversionsAndSurvivesOddInput) {
  // %z writes in base 64: 11 * 64 + 63 becomes the digit b for 11 and / for 63.
  EXPECT_EQ(Formatted("%b %qu %z", 10, 1ULL << 40, 64 * 11 + 63), "1010 1099511627776 b/");
  EXPECT_EQ(Formatted("%qb", UINT64_MAX), std::string(64, '1'));
  // A null string is printed as a word, and a lone percent sign at the end prints nothing.
  EXPECT_EQ(Formatted("%s %", static_cast<const char*>(nullptr)), "(null) ");
  const std::array<char, 2> unterminated = {'o', 'k'};
  // The array has no terminator, so the precision must also limit how far the string is read.
  EXPECT_EQ(Formatted("%.2s", unterminated.data()), "ok");
}

TEST(Format, CutsToTheBufferAndReportsTheWholeLength) {
  std::array<char, 4> buffer;
  const char* volatile word = "three";
  // The whole text would be 12three, 7 characters. Four bytes hold three of them and the
  // terminator.
  EXPECT_EQ(zor::snprintf(buffer.data(), buffer.size(), "%d%s", 12, word), 7);
  EXPECT_STREQ(buffer.data(), "12t");

  FixedString<4> text("ab");
  // Here the 4 counts characters without a terminator: ab takes two, so 12 is kept, 3 is dropped
  // and the call returns false.
  EXPECT_FALSE(text.AppendFormat("%d", 123));
  EXPECT_EQ(text, "ab12");
}

TEST(Text, DecimalPadsButNeverCuts) {
  EXPECT_EQ(Decimal(0, 3).text(), "000");
  EXPECT_EQ(Decimal(70, 3).text(), "070");
  EXPECT_EQ(Decimal(UINT32_MAX, 3).text(), "4294967295");
}

TEST(Text, StrictNumbersRefuseWhatLenientOnesMakeTheBestOf) {
  // The strict parser takes digits and nothing else, and 4294967296 is one above the largest
  // value. The last text would overflow 64 bits as well, so a wider sum alone would not catch it.
  for (const char* text :
       {"", "-1", "+1", " 1", "1 ", "1x", "4294967296", "99999999999999999999"}) {
    EXPECT_FALSE(ParseUnsigned(text)) << text;
  }
  EXPECT_EQ(ParseUnsigned("4294967295"), UINT32_MAX);
  EXPECT_EQ(ParseSigned("-2147483648"), INT32_MIN);
  EXPECT_FALSE(ParseSigned("2147483648"));

  EXPECT_EQ(LeadingSigned("  -12abc"), -12);
  EXPECT_EQ(LeadingSigned("abc"), 0);
  EXPECT_EQ(LeadingSigned("99999999999"), INT32_MAX);
  EXPECT_EQ(LeadingUnsigned("0x1fc0000", kBaseFromPrefix), 0x1fc0000U);
  // The leading 0 selects octal, and 8 is no octal digit, so reading stops after 017, which is 15.
  EXPECT_EQ(LeadingUnsigned("0178", kBaseFromPrefix), 15U);
}

TEST(Text, TheLastArgumentKeepsItsBlanks) {
  std::array<std::string_view, 2> args;
  // There are two places, so the second takes all the rest, inner blank included.
  ASSERT_EQ(splitArgs("  RETR  my file", args), 2U);
  EXPECT_EQ(args[0], "RETR");
  EXPECT_EQ(args[1], "my file");
  EXPECT_EQ(splitArgs("PWD  ", args), 1U);
  EXPECT_EQ(splitArgs("   ", args), 0U);
}

}  // namespace
}  // namespace zor
