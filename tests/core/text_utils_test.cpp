/*
 * Pins the exact results of the number, tokenizing, name-checking and joining helpers and of the
 * numbered-placeholder formatter. Most tests feed literal inputs to one function and compare what
 * comes back. Where a function writes through an out parameter, the variable usually holds a known
 * value first, so a result that was written can be told from one left alone. The tests share no
 * state.
 */
#include "core/text_utils.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "core/format_text.h"

namespace {

using namespace zet::core;

TEST(TextUtils, NumbersToText) {
  EXPECT_EQ(intToText(-12), u"-12");
  EXPECT_EQ(uintToText(4000000000u), u"4000000000");
  EXPECT_EQ(int64ToText(-1234567890123LL), u"-1234567890123");
  // Whole values print without a decimal point, negative zero keeps its sign, and DBL_MAX gives an
  // empty text instead of its 309 digits.
  struct {
    double value;
    const char16_t* text;
  } doubles[] = {{0.1, u"0.1"}, {1.5, u"1.5"}, {2.0, u"2"}, {0.0, u"0"}, {-0.0, u"-0"},
                 {1e20, u"100000000000000000000"}, {DBL_MAX, u""}, {-3.25, u"-3.25"}};
  for (const auto& d : doubles) EXPECT_EQ(formatDouble(d.value), d.text);
}

TEST(TextUtils, TextToDouble) {
  // The limit goes by value, not by spelling: 0.00001e20 has a large exponent but equals 1e15 and
  // passes, while 1e16 is refused in both notations. A comma works as the decimal point, and
  // blanks around the number are ignored.
  struct {
    const char16_t* text;
    bool limit;
    bool ok;
    double value;
  } cases[] = {
      {u"3,25", false, true, 3.25},
      {u"  7  ", false, true, 7},
      {u"7x", false, false, 0},
      {u"", false, false, 0},
      {u" \t", false, false, 0},
      {u"9999999999999999", true, true, 9999999999999999.0},
      {u"10000000000000000", true, false, -1},
      {u"1e16", true, false, -1},
      {u"0.00001e20", true, true, 1e15},
      {u"-12.5", true, true, -12.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CString(c.text).str().size());
    // No case parses to -1, so finding 0 afterwards shows that malformed text does overwrite the
    // value.
    double value = -1;
    EXPECT_EQ(textToDouble(c.text, value, c.limit), c.ok);
    EXPECT_EQ(value, c.value);  // a refused big number leaves the value untouched
  }
}

TEST(TextUtils, Tokenize) {
  // Collects tokens until the tokenizer gives up. The position is the cursor between calls, and it
  // must end at -1.
  auto all = [](const CString& text, bool keepEmpty) {
    std::vector<CString> tokens;
    CString token;
    int position = 0;
    while (tokenize(text, token, u",", position, keepEmpty)) tokens.push_back(token);
    EXPECT_EQ(position, -1);
    return tokens;
  };
  EXPECT_EQ(all(u"a,,b", false), (std::vector<CString>{u"a", u"b"}));
  EXPECT_EQ(all(u"a,,b", true), (std::vector<CString>{u"a", u"", u"b"}));
  // A separator at the very end adds no empty token, even when empty ones are kept; only the gap
  // between two separators does.
  EXPECT_EQ(all(u"a,", true), (std::vector<CString>{u"a"}));
  EXPECT_EQ(all(u",,", false), (std::vector<CString>{}));

  CString token;
  int position = 2;
  // Without separators the rest of the text is one token: from 2, "abcd" gives "cd" and the cursor
  // moves to 4, the length. The next call finds nothing left and sets -1.
  EXPECT_TRUE(tokenize(u"abcd", token, nullptr, position, false));
  EXPECT_EQ(token, u"cd");
  EXPECT_EQ(position, 4);
  EXPECT_FALSE(tokenize(u"abcd", token, u"", position, false));
  EXPECT_EQ(position, -1);
  // A negative start is refused and, unlike reaching the end, is not changed to -1.
  position = -5;
  EXPECT_FALSE(tokenize(u"abcd", token, u",", position, false));
  EXPECT_EQ(position, -5);
}

TEST(TextUtils, AcceptableTexts) {
  // The length is measured without the outer blanks, so "  name  " just fits a limit of 4. The
  // last argument picks the refused characters: the slash passes under 18 but not under 17.
  EXPECT_TRUE(isAcceptableText(u"  name  ", 4, 1));
  EXPECT_FALSE(isAcceptableText(u"names", 4, 1));
  EXPECT_TRUE(isAcceptableText(u"na/me", 10, 18));
  EXPECT_FALSE(isAcceptableText(u"na/me", 10, 17));
  EXPECT_FALSE(isAcceptableText(u"a:b", 10, 17));
  EXPECT_FALSE(isAcceptableText(u"", 10, 0));
  EXPECT_FALSE(isAcceptableText(u"   ", 10, 0));
  EXPECT_TRUE(isAcceptableText(u"(x)", 10, 2));
  EXPECT_FALSE(isAcceptableText(u"(x)", 10, 1));
  EXPECT_FALSE(isAcceptableText(u"a+b", 10, 0));
  EXPECT_FALSE(isAcceptableText(u"a+b", 10, 99));
  EXPECT_EQ(forbiddenCharacters(17), u":\\/<>\"?*|\t\r\n");
}

TEST(TextUtils, JoinTexts) {
  TextList list;
  EXPECT_EQ(joinTexts(list), u"");
  list.append(u"one");
  EXPECT_EQ(joinTexts(list), u"one");
  list.append(u"");
  list.append(u"two");
  // The empty item adds nothing to the sum, 3 + 0 + 3, and joining puts no separator around it.
  EXPECT_EQ(list.totalLength(), 6u);
  EXPECT_EQ(joinTexts(list), u"onetwo");
}

TEST(FormatText, NumberedPlaceholders) {
  auto format2 = [](const char16_t* text) {
    // The old content shows whether the output is replaced even when formatting fails.
    CString out(u"stale");
    formatText(out, text, 2, u"3", u"7");
    return out;
  };
  EXPECT_EQ(format2(u"File {1} of {2}"), u"File 3 of 7");
  EXPECT_EQ(format2(u"{1}{1}"), u"33");
  // A placeholder without a number from 1 to the count empties the whole output, including text
  // already copied, such as the x.
  for (const char16_t* bad : {u"{3}", u"{0}", u"{}", u"{-1}", u"x{101}"}) EXPECT_EQ(format2(bad), u"");
  EXPECT_EQ(format2(u"a}b"), u"a}b");
  // An unclosed placeholder is milder: it is dropped, and the text before it stays.
  EXPECT_EQ(format2(u"abc{1"), u"abc");
  // The first brace is copied as text because another follows; the second one opens the
  // placeholder.
  EXPECT_EQ(format2(u"{{1}"), u"{3");
  EXPECT_EQ(format2(u"{2x} {1}"), u"7 3");
  EXPECT_EQ(format2(u"end {2}"), u"end 7");

  CString out;
  formatText(out, u"none", 0);
  EXPECT_EQ(out, u"none");
  formatText(out, u"{1}", 1, static_cast<const char16_t*>(nullptr));
  EXPECT_EQ(out, u"");
  formatText2(out, u"{1}/{2}", u"folder", u"file");
  EXPECT_EQ(out, u"folder/file");
}

TEST(FormatText, HundredArgumentsAndNoMore) {
  std::vector<CString> texts;
  // Entry n holds the number n + 1, so placeholder {10} must print 10. There are 101 texts, one
  // more than the highest count accepted.
  for (int i = 1; i <= 101; ++i) texts.push_back(intToText(i));
  auto call = [&](unsigned count, const char16_t* text) {
    CString out(u"stale");
    // The list is passed in full; only `count` of it is read.
#define A(n) texts[n].c_str()
    formatText(out, text, count, A(0), A(1), A(2), A(3), A(4), A(5), A(6), A(7), A(8), A(9), A(10), A(11), A(12),
               A(13), A(14), A(15), A(16), A(17), A(18), A(19), A(20), A(21), A(22), A(23), A(24), A(25), A(26),
               A(27), A(28), A(29), A(30), A(31), A(32), A(33), A(34), A(35), A(36), A(37), A(38), A(39), A(40),
               A(41), A(42), A(43), A(44), A(45), A(46), A(47), A(48), A(49), A(50), A(51), A(52), A(53), A(54),
               A(55), A(56), A(57), A(58), A(59), A(60), A(61), A(62), A(63), A(64), A(65), A(66), A(67), A(68),
               A(69), A(70), A(71), A(72), A(73), A(74), A(75), A(76), A(77), A(78), A(79), A(80), A(81), A(82),
               A(83), A(84), A(85), A(86), A(87), A(88), A(89), A(90), A(91), A(92), A(93), A(94), A(95), A(96),
               A(97), A(98), A(99), A(100));
#undef A
    return out;
  };
  EXPECT_EQ(call(100, u"{1}-{10}-{100}"), u"1-10-100");
  EXPECT_EQ(call(10, u"{10}"), u"10");
  EXPECT_EQ(call(100, u"{101}"), u"");
  // The count alone is refused here, since the text has no placeholder that could fail.
  EXPECT_EQ(call(101, u"plain"), u"");
}

TEST(FormatText, CompareNoCase) {
  EXPECT_EQ(compareNoCase(u"ReadMe.TXT", u"readme.txt"), 0);
  EXPECT_LT(compareNoCase(u"abc", u"abd"), 0);
  EXPECT_GT(compareNoCase(u"b", u"A"), 0);
  EXPECT_LT(compareNoCase(u"ab", u"abc"), 0);
  EXPECT_EQ(compareNoCase(u"\u00C5SA", u"\u00E5sa"), 0);
}

}  // namespace
