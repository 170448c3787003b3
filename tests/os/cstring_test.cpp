/*
 * Pins the edge behaviour of CString: substrings that clamp, searches that answer -1, edits that
 * change the object and return a count or the new length, tokenizing, direct buffer access and
 * hashing. Each test builds its own strings. Within a test, edits run in sequence on one object,
 * so an expectation depends on the calls before it.
 */
#include "os/cstring.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

TEST(CString, PartsClampInsteadOfFailing) {
  CString text(u"abcdef");
  EXPECT_EQ(text.Left(2), u"ab");
  EXPECT_EQ(text.Left(99), u"abcdef");
  EXPECT_EQ(text.Left(-1), u"");
  EXPECT_EQ(text.Right(2), u"ef");
  EXPECT_EQ(text.Right(99), u"abcdef");
  EXPECT_EQ(text.Mid(4), u"ef");
  EXPECT_EQ(text.Mid(9), u"");
  EXPECT_EQ(text.Mid(1, 2), u"bc");
  EXPECT_EQ(text.Mid(5, 9), u"f");
  // A negative start becomes 0 and the count stays whole: two units come back, not none.
  EXPECT_EQ(text.Mid(-3, 2), u"ab");
}

TEST(CString, Search) {
  CString text(u"a/b\\c/d");
  EXPECT_EQ(text.Find(u'/'), 1);
  EXPECT_EQ(text.Find(u'/', 2), 5);
  EXPECT_EQ(text.Find(u'/', 7), -1);
  EXPECT_EQ(text.Find(u"c/"), 4);
  // The length is 7, so an empty needle is found even at the very end, where a character search
  // gives -1.
  EXPECT_EQ(text.Find(u"", 7), 7);
  EXPECT_EQ(text.Find(u"x"), -1);
  EXPECT_EQ(text.ReverseFind(u'/'), 5);
  EXPECT_EQ(text.FindOneOf(u"\\"), 3);
  EXPECT_EQ(CString().ReverseFind(u'a'), -1);
}

TEST(CString, EditsInPlace) {
  CString text(u"  Hello World \t");
  text.Trim();
  EXPECT_EQ(text, u"Hello World");
  EXPECT_EQ(text.Replace(u"o", u"00"), 2);
  EXPECT_EQ(text, u"Hell00 W00rld");
  EXPECT_EQ(text.Replace(u'0', u'o'), 4);
  EXPECT_EQ(text.Remove(u'o'), 4);
  EXPECT_EQ(text, u"Hell Wrld");
  // Insert and Delete return the new length: 9 becomes 10, then 9 again.
  EXPECT_EQ(text.Insert(4, u"o"), 10);
  EXPECT_EQ(text.Delete(0, 1), 9);
  EXPECT_EQ(text, u"ello Wrld");
  text.MakeUpper();
  EXPECT_EQ(text, u"ELLO WRLD");
  // The argument is a set of units, not a suffix: D goes first, then L, and R stops it.
  text.TrimRight(u"DL");
  EXPECT_EQ(text, u"ELLO WR");
  CString accents(u"\u00C9T\u00C9 \u0416");
  accents.MakeLower();
  EXPECT_EQ(accents, u"\u00E9t\u00E9 \u0436");
}

TEST(CString, CompareNoCaseLowersEachUnit) {
  EXPECT_EQ(CString(u"Setup.EXE").CompareNoCase(u"setup.exe"), 0);
  EXPECT_LT(CString(u"abc").CompareNoCase(u"ABD"), 0);
  EXPECT_GT(CString(u"abcd").CompareNoCase(u"ABC"), 0);
  EXPECT_EQ(CString(u"\u00C4rger").CompareNoCase(u"\u00E4RGER"), 0);
  EXPECT_LT(CString(u"a").Compare(u"b"), 0);
  EXPECT_EQ(CString().Compare(nullptr), 0);
}

TEST(CString, Tokenize) {
  CString text(u",a,,b,");
  // Carries the place between calls; runs of delimiters yield no empty tokens, and -1 marks the
  // end.
  int position = 0;
  EXPECT_EQ(text.Tokenize(u",", position), u"a");
  EXPECT_EQ(text.Tokenize(u",", position), u"b");
  EXPECT_EQ(text.Tokenize(u",", position), u"");
  EXPECT_EQ(position, -1);
}

TEST(CString, BufferAccess) {
  CString text;
  char16_t* buffer = text.GetBufferSetLength(5);
  buffer[0] = u'x';
  buffer[1] = u'y';
  buffer[2] = 0;
  text.ReleaseBuffer();
  EXPECT_EQ(text, u"xy");
  buffer = text.GetBuffer(10);
  buffer[2] = u'z';
  // An explicit length needs no terminator in the buffer, unlike the call above, which stops at
  // the zero.
  text.ReleaseBuffer(3);
  EXPECT_EQ(text, u"xyz");
}

TEST(CString, ConcatenationAndHashing) {
  CString a(u"a");
  EXPECT_EQ(a + u"b" + CString(u"c") + u'd', u"abcd");
  EXPECT_EQ(u'x' + a, u"xa");
  std::unordered_set<CString> set{a, CString(u"b"), CString(u"a")};
  EXPECT_EQ(set.size(), 2u);
  CString nul(u"a\0b", 3);
  EXPECT_EQ(nul.GetLength(), 3);
}

}  // namespace
