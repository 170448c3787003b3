/*
 * Checks how CString turns a UTF-16 format and its arguments into text. Formatted receives typed
 * arguments, so a conversion can be weighed against what was really passed, while viaVarArgs goes
 * through FormatV with a va_list, where only the format tells the types. Whole results are
 * compared, so padding and signs count too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "os/cstring.h"

namespace {

// Arguments undergo C promotion here, so a char16_t travels as an int. The va_list must be ended
// before returning.
CString viaVarArgs(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  CString text;
  text.FormatV(format, args);
  va_end(args);
  return text;
}

TEST(Format, IntegerConversions) {
  struct Case {
    // Filled while the table is initialised; the loop below only compares. For %hd, 70000 keeps
    // its low 16 bits: 70000 - 65536 = 4464.
    CString got;
    const char16_t* expected;
  } cases[] = {
      {CString::Formatted(u"%d|%i", -42, 7), u"-42|7"},
      {CString::Formatted(u"%u", 4294967295u), u"4294967295"},
      {CString::Formatted(u"%x %X", 255, 0xABCu), u"ff ABC"},
      {CString::Formatted(u"%x", -1), u"ffffffff"},
      {CString::Formatted(u"%08x", 0x1234), u"00001234"},
      {CString::Formatted(u"%ld %lu", -5L, 5UL), u"-5 5"},
      {CString::Formatted(u"%I64d %I64u", int64_t{-9000000000}, uint64_t{18000000000000000000u}),
       u"-9000000000 18000000000000000000"},
      {CString::Formatted(u"%lld %llu", -1LL, 2ULL), u"-1 2"},
      {CString::Formatted(u"[%5d][%-5d][%+d][% d]", 42, 42, 42, 42), u"[   42][42   ][+42][ 42]"},
      {CString::Formatted(u"%.3d", 7), u"007"},
      {CString::Formatted(u"%*d|%-*d", 4, 1, 3, 2), u"   1|2  "},
      {CString::Formatted(u"%02d:%02d:%02d.%03d", 1, 2, 3, 4), u"01:02:03.004"},
      {CString::Formatted(u"%hd", 70000), u"4464"},
      {CString::Formatted(u"%d", uint32_t{0xFFFFFFFF}), u"-1"},
      {CString::Formatted(u"%#x %o", 255, 8), u"0xff 10"},
      {CString::Formatted(u"100%%"), u"100%"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Format, TextConversionsFollowTheDevice) {
  CString wide(u"w\u00E9de");
  std::string narrow = "n\xC3\xA4rrow";  // UTF-8
  EXPECT_EQ(CString::Formatted(u"%s", wide), u"w\u00E9de");
  EXPECT_EQ(CString::Formatted(u"%s", u"lit"), u"lit");
  // %S takes narrow text in a wide format and decodes it as UTF-8, so the bytes C3 A4 become the
  // one unit U+00E4.
  EXPECT_EQ(CString::Formatted(u"%S", narrow.c_str()), u"n\u00E4rrow");
  EXPECT_EQ(CString::Formatted(u"%hs|%ls|%ws", "a", u"b", u"c"), u"a|b|c");
  EXPECT_EQ(CString::Formatted(u"[%6s][%-6s][%.2s]", u"ab", u"ab", u"abcdef"), u"[    ab][ab    ][ab]");
  // The cast gives the null a string pointer type.
  EXPECT_EQ(CString::Formatted(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
  EXPECT_EQ(CString::Formatted(u"%c%c%C", u'x', u'\u00E9', 'y'), u"x\u00E9y");
  EXPECT_EQ(CString::Formatted(u"%3c", u'z'), u"  z");
}

TEST(Format, FloatingPointAndPointers) {
  EXPECT_EQ(CString::Formatted(u"%f", 1.5), u"1.500000");
  EXPECT_EQ(CString::Formatted(u"%.2f", 3.14159), u"3.14");
  EXPECT_EQ(CString::Formatted(u"%.12lf", 0.1), u"0.100000000000");
  EXPECT_EQ(CString::Formatted(u"%8.3f|%e|%g", -2.5, 1000.0, 0.0001), u"  -2.500|1.000000e+03|0.0001");
  EXPECT_EQ(CString::Formatted(u"%p", reinterpret_cast<const void*>(0xABCD)), u"000000000000ABCD");
}

TEST(Format, MismatchedOrMissingArgumentsAreSafe) {
  EXPECT_EQ(CString::Formatted(u"%d %s"), u"0 ");
  EXPECT_EQ(CString::Formatted(u"%s", 42), u"");
  EXPECT_EQ(CString::Formatted(u"%d", 2.9), u"2");
  // The argument's real type wins over the narrow text that %S asks for.
  EXPECT_EQ(CString::Formatted(u"%S", u"wide"), u"wide");
  // %n yields nothing, while an unknown conversion and a trailing percent sign are copied through.
  EXPECT_EQ(CString::Formatted(u"%n|%k|%"), u"|%k|%");
  EXPECT_EQ(CString::Formatted(u"%s", CString(u"x")), u"x");
}

TEST(Format, VarArgsReadTheCTypes) {
  // 2.25 is an exact tie in binary and rounds to the even digit, giving 2.2.
  EXPECT_EQ(viaVarArgs(u"%s=%d (%S) %I64d %.1f %c", u"key", 12, "n", 1LL << 40, 2.25, u'!'),
            u"key=12 (n) 1099511627776 2.2 !");
}

TEST(Format, AppendFormatAndLongOutput) {
  CString text(u"a");
  text.AppendFormat(u"%d", 1);
  EXPECT_EQ(text, u"a1");
  CString wide = CString::Formatted(u"%0600d", 1);
  // 599 zeros and then the 1.
  EXPECT_EQ(wide.GetLength(), 600);
  EXPECT_EQ(wide.Right(2), u"01");
}

}  // namespace
