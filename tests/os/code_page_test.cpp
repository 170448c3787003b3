/*
 * Checks the conversions between code pages and UTF-16, which follow the Windows calls of the same
 * names: results by return value, failures by 0 plus a last error. Covered are lengths and
 * terminators, replacement against strict flags, and a shortcut for plain ASCII that has to agree
 * with the full converter.
 */
#include "os/code_page.h"

#include <gtest/gtest.h>

#include <string>

#include "os/last_error.h"

namespace {

using namespace zet::os;

// Converts in two calls: the first, without a buffer, only asks for the size, and the second fills
// a string of that size. A failed conversion gives 0 and so an empty string.
std::u16string toWide(uint32_t codePage, const std::string& bytes, uint32_t flags = 0) {
  int n = multiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  if (n > 0) multiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), &out[0], n);
  return out;
}

TEST(CodePage, DefaultCodePageIsWindows1252) {
  EXPECT_EQ(toWide(CP_ACP, "\x80\xE9\x9F"), u"\u20AC\u00E9\u0178");
  char out[8] = {};
  const char16_t euro[] = u"\u20AC\u00E9";
  EXPECT_EQ(wideCharToMultiByte(CP_ACP, 0, euro, 2, out, sizeof out), 2);
  EXPECT_EQ(std::string(out, 2), "\x80\xE9");
}

TEST(CodePage, TerminatorCountsForMinusOne) {
  char16_t out[8];
  // Length -1 means up to and including the terminator, so "abc" counts 4 and the zero lands in
  // out[3].
  EXPECT_EQ(multiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(multiByteToWideChar(CP_ACP, 0, "abc", -1, out, 8), 4);
  EXPECT_EQ(out[3], 0);
}

TEST(CodePage, FailuresSetTheLastError) {
  char16_t out[2];
  EXPECT_EQ(multiByteToWideChar(CP_ACP, 0, "abc", 3, out, 2), 0);
  // Read straight after each call, before the next failure replaces it.
  EXPECT_EQ(getLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(multiByteToWideChar(CP_ACP, 0, "abc", 0, out, 2), 0);
  EXPECT_EQ(getLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(multiByteToWideChar(4242424, 0, "abc", 3, out, 2), 0);
  EXPECT_EQ(getLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(multiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xFF", 1, out, 2), 0);
  EXPECT_EQ(getLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST(CodePage, ReplacementsWithoutStrictFlag) {
  // The literal is split because b is a hex digit and would otherwise become part of the escape.
  EXPECT_EQ(toWide(CP_UTF8, "a\xFF"
                            "b"),
            u"a\uFFFDb");
  bool usedDefault = false;
  char out[8] = {};
  const char16_t text[] = u"a\u4E2Db";
  EXPECT_EQ(wideCharToMultiByte(CP_ACP, 0, text, 3, out, sizeof out, nullptr, &usedDefault), 3);
  EXPECT_EQ(std::string(out, 3), "a?b");
  EXPECT_TRUE(usedDefault);
  const char16_t lone[] = {u'x', 0xD800, u'y'};
  // One byte each for x and y plus three for the replacement character make 5; the strict flag
  // turns the same input into a failure.
  EXPECT_EQ(wideCharToMultiByte(CP_UTF8, 0, lone, 3, out, sizeof out), 5);
  EXPECT_EQ(std::string(out, 5), "x\xEF\xBF\xBDy");
  EXPECT_EQ(wideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, out, sizeof out), 0);
}

TEST(CodePage, OtherCodePagesGoThroughIconv) {
  EXPECT_EQ(toWide(1251, "\xC0\xE1"), u"\u0410\u0431");
  EXPECT_EQ(toWide(932, "\x82\xA0"), u"\u3042");
  EXPECT_EQ(toWide(CP_UTF8, "\xF0\x9F\x98\x80"), u"\U0001F600");
}

// Plain ASCII is converted without the converter, both ways, in the code
// pages whose lower half is ASCII: what the converter makes of the same
// bytes (with a byte above them, so that it does run) must agree.
TEST(CodePage, PlainAsciiReadsTheSameWithoutTheConverter) {
  std::string ascii;
  // Starts at 1, which leaves the zero byte out.
  for (int byte = 1; byte < 0x80; ++byte) ascii += static_cast<char>(byte);
  const std::u16string widened(ascii.begin(), ascii.end());
  for (uint32_t codePage : {0u, 437u, 850u, 874u, 936u, 949u, 950u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u,
                            1257u, 1258u, 10000u, 20127u, 20866u, 21866u, 28591u, 28595u, 28605u, 51932u, 54936u}) {
    SCOPED_TRACE(codePage);
    EXPECT_EQ(widened, toWide(codePage, ascii));
    // What A4 turns into depends on the code page, so only the 127 units before it are compared.
    const std::u16string converted = toWide(codePage, ascii + "\xA4");
    ASSERT_GE(converted.size(), widened.size());
    EXPECT_EQ(widened, converted.substr(0, widened.size()));
    char narrow[0x80] = {};
    ASSERT_EQ(static_cast<int>(ascii.size()), wideCharToMultiByte(codePage, 0, widened.data(),
                                                                  static_cast<int>(widened.size()), narrow, sizeof narrow));
    EXPECT_EQ(ascii, std::string(narrow, ascii.size()));
  }
}

}  // namespace
