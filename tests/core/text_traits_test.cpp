/*
 * Checks the UTF-8 and UTF-16 codec, the code page conversions and the recognition of byte order
 * marks. Well-formed text is compared with the iconv command, which must be present on the host;
 * malformed text uses fixed byte sequences. The helpers convert in two calls, first measuring with
 * a null buffer and then filling one of exactly that size, so both uses of the codec are covered
 * together.
 */
#include "core/text_traits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/test_support.h"

namespace {

using namespace zet::core;
using zet::CP_ACP;
using zet::CP_UTF8;
using zet::test::runCommand;
using zet::test::shellQuote;
using zet::test::TempDir;
using zet::test::writeHostFile;

// Copies the units as they lie in memory, which matches the "UTF-16LE" given to iconv on a
// little-endian host.
std::string bytesOf(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// A trailing odd byte is dropped by the division.
std::u16string unitsOf(const std::string& bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(&text[0], bytes.data(), text.size() * 2);
  return text;
}

// What iconv makes of the bytes of a file.
std::string iconvOf(const TempDir& dir, const std::string& bytes, const char* from, const char* to) {
  std::string path = dir.file("in");
  // The same file is rewritten on each call, so one directory serves a whole test.
  writeHostFile(path, bytes);
  int status = 0;
  std::string out = runCommand(std::string("iconv -f ") + from + " -t " + to + " " + shellQuote(path), &status);
  EXPECT_EQ(status, 0);
  return out;
}

std::string utf8Of(const std::u16string& text) {
  int needed = utf16ToUtf8(text.data(), static_cast<int>(text.size()), nullptr, 0);
  // A negative count means ill-formed text and must not reach the size conversion below.
  if (needed < 0) return "<invalid>";
  std::string out(static_cast<std::size_t>(needed), '\0');
  EXPECT_EQ(utf16ToUtf8(text.data(), static_cast<int>(text.size()), &out[0], needed), needed);
  return out;
}

// The count is in UTF-16 units, so a character above U+FFFF takes two.
std::u16string utf16Of(const std::string& text) {
  int needed = utf8ToUtf16(text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (needed < 0) return u"<invalid>";
  std::u16string out(static_cast<std::size_t>(needed), u'\0');
  EXPECT_EQ(utf8ToUtf16(text.data(), static_cast<int>(text.size()), &out[0], needed), needed);
  return out;
}

TEST(Codec, AgreesWithIconvOnWellFormedText) {
  TempDir dir;
  // The samples sit on the limits of each encoded length: U+07FF and U+0800, U+FFFF and U+10000,
  // and the last code point, U+10FFFF.
  const std::u16string samples[] = {
      u"plain ASCII text",
      u"two bytes: \u00E9\u00DF\u0416\u07FF",
      u"three bytes: \u0800\u20AC\uFFFD\uFFFF\u4E2D",
      u"pairs: \U00010000\U0001F600\U0010FFFF",
  };
  for (const std::u16string& sample : samples) {
    std::string expected = iconvOf(dir, bytesOf(sample), "UTF-16LE", "UTF-8");
    EXPECT_EQ(utf8Of(sample), expected);
    EXPECT_EQ(utf16Of(expected), unitsOf(iconvOf(dir, expected, "UTF-8", "UTF-16LE")));
  }
}

TEST(Codec, CountedTextStopsAtNul) {
  TempDir dir;
  const char16_t text[] = u"ab\u00E9\0tail";
  char out[16];
  // The count of 8 covers the tail, but conversion ends at the NUL: one byte each for "a" and "b"
  // and two for the accented letter make 4.
  int written = utf16ToUtf8(text, 8, out, sizeof out);
  ASSERT_EQ(written, 4);
  EXPECT_EQ(std::string(out, 4), iconvOf(dir, bytesOf(u"ab\u00E9"), "UTF-16LE", "UTF-8"));
  EXPECT_EQ(out[4], '\0');  // room was left, so the NUL follows
  EXPECT_EQ(utf8ToUtf16("x\0yz", 4, nullptr, 0), 1);
}

// One bad sequence rejects the whole text, both when measuring and when filling a buffer, so a
// caller learns of it before allocating. The string wrappers turn the failure into an empty
// string.
TEST(Codec, IllFormedInputFailsWhole) {
  const std::string badUtf8[] = {
      "\xED\xA0\x80",          // an encoded surrogate
      "\xC0\x80",              // overlong NUL
      "\xC1\xBF",              // overlong 0x7F
      "\xE0\x80\xAF",          // overlong "/"
      "\xF0\x80\x80\x80",      // overlong in four bytes
      "a\x80",                 // stray continuation byte
      "ok\xC3",                // ends inside a sequence
      "\xE2\x82z",             // sequence cut by an ASCII byte
      "\xF8\x88\x80\x80\x80",  // five-byte lead
      "\xFF",
      "\xF4\x90\x80\x80",  // above U+10FFFF
  };
  char16_t out[16];
  for (const std::string& bad : badUtf8) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(utf8ToUtf16(bad.data(), static_cast<int>(bad.size()), nullptr, 0), -1);
    EXPECT_EQ(utf8ToUtf16(bad.data(), static_cast<int>(bad.size()), out, 16), -1);
    EXPECT_TRUE(fromUtf8(bad).IsEmpty());
  }
  // A low surrogate alone, a high one followed by another high one, and a high one at the end.
  const std::u16string badUtf16[] = {
      std::u16string(1, char16_t(0xDC00)),
      std::u16string({char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)}),
      std::u16string({u'a', char16_t(0xDBFF)}),
  };
  char bytes[16];
  for (const std::u16string& bad : badUtf16) {
    EXPECT_EQ(utf16ToUtf8(bad.data(), static_cast<int>(bad.size()), nullptr, 0), -1);
    EXPECT_EQ(utf16ToUtf8(bad.data(), static_cast<int>(bad.size()), bytes, 16), -1);
    EXPECT_EQ(toUtf8((bad + u'\0').c_str()), "");
  }
}

TEST(Codec, CapacityEndsBeforeACharacterThatDoesNotFit) {
  const char16_t text[] = u"ab\U0010FFFF";
  char out[8];
  std::memset(out, 'x', sizeof out);
  // The last character needs four bytes and three are left after "ab", so 2 is returned and the
  // rest stays untouched. With 6 bytes it fits exactly, without a NUL.
  EXPECT_EQ(utf16ToUtf8(text, -1, out, 5), 2);
  EXPECT_EQ(std::string(out, 3), "abx");  // no partial character, no NUL
  EXPECT_EQ(utf16ToUtf8(text, -1, out, 6), 6);
  EXPECT_EQ(std::string(out, 6), "ab\xF4\x8F\xBF\xBF");
  char16_t wide[4];
  // One unit is left after "a" but the pair needs two. With four units the pair fits and a NUL
  // follows.
  EXPECT_EQ(utf8ToUtf16("a\xF4\x8F\xBF\xBF", -1, wide, 2), 1);
  EXPECT_EQ(utf8ToUtf16("a\xF4\x8F\xBF\xBF", -1, wide, 4), 3);
  EXPECT_EQ(wide[1], 0xDBFF);
  EXPECT_EQ(wide[2], 0xDFFF);
  EXPECT_EQ(wide[3], 0);
  EXPECT_EQ(utf8ToUtf16(nullptr, -1, wide, 4), 0);
  EXPECT_EQ(wide[0], 0);
}

TEST(CodePages, DefaultCodePageAgreesWithIconvCp1252) {
  TempDir dir;
  std::string all;
  // The five skipped bytes have no character in CP1252, so iconv could not serve as the reference
  // for them.
  for (int byte = 0x20; byte <= 0xFF; ++byte)
    if (byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D) all.push_back(static_cast<char>(byte));
  CString wide = wideFromNarrow(all.c_str(), static_cast<int>(all.size()), CP_ACP);
  EXPECT_EQ(wide.str(), unitsOf(iconvOf(dir, all, "CP1252", "UTF-16LE")));
  EXPECT_EQ(narrowFromWide(wide.c_str(), wide.GetLength(), CP_ACP), all);
  EXPECT_EQ(wideFromNarrow("caf\xE9", -1, CP_ACP), u"caf\u00E9");
}

TEST(CodePages, StringConversionsFollowTheCallersPattern) {
  EXPECT_EQ(fromUtf8("gr\xC3\xBC\xC3\x9F"), u"gr\u00FC\u00DF");
  EXPECT_EQ(toUtf8(u"gr\u00FC\u00DF"), "gr\xC3\xBC\xC3\x9F");
  EXPECT_EQ(toUtf8(nullptr), "");
  EXPECT_EQ(wideFromNarrow("ab\0cd", 5, 1252), u"ab");
  EXPECT_EQ(narrowFromWide(u"\u4E2D", 1, CP_UTF8), "\xE4\xB8\xAD");
  // With a length of -1 the two branches differ by the NUL, 4 against 3, so the results are not
  // interchangeable as text lengths.
  EXPECT_EQ(zet::text_traits::getConvertedLengthImpl("abc", -1, CP_ACP), 4);  // the platform counts the NUL
  EXPECT_EQ(zet::text_traits::getConvertedLengthImpl("abc", -1, CP_UTF8), 3);
}

// The UTF-32LE mark begins with the UTF-16LE one, so the longer has to be tried first. "+/v"
// counts as a mark only with a fitting fourth byte, which is not part of the length 3. Without a
// mark, nine bytes with alternating zeros pass for UTF-16LE, while four such bytes, or nine zeros,
// are taken as ANSI.
TEST(Bom, DetectionAndEmission) {
  struct Case {
    std::string bytes;
    uint32_t bom;
    uint32_t encoding;
    uint32_t markLength;
  } cases[] = {
      {"\xEF\xBB\xBFtext", kBomUtf8, kTextUtf8, 3},
      {std::string("\xFF\xFE\x41\x00", 4), kBomUtf16LE, kTextUtf16LE, 2},
      {std::string("\xFF\xFE\x00\x00", 4), kBomUtf32LE, kTextUnsupported, 4},
      {"\xFE\xFF\x00\x41", kBomUtf16BE, kTextUnsupported, 2},
      {"+/v8", kBomUtf7, kTextUnsupported, 3},
      {"+/vA", kBomNone, kTextAnsi, 0},
      {"+/v", kBomNone, kTextAnsi, 0},
      {"plain", kBomNone, kTextAnsi, 0},
      {std::string("A\0B\0C\0D\0E", 9), kBomNone, kTextUtf16LE, 0},
      {std::string(9, '\0'), kBomNone, kTextAnsi, 0},
      {std::string("A\0B\0", 4), kBomNone, kTextAnsi, 0},
      {"x", kBomNone, kTextUnsupported, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    uint32_t length = 0;
    EXPECT_EQ(detectBom(c.bytes.data(), c.bytes.size(), &length), c.bom);
    // Cleared so that the length checked below comes from detectTextEncoding alone.
    length = 0;
    EXPECT_EQ(detectTextEncoding(c.bytes.data(), c.bytes.size(), &length), c.encoding);
    EXPECT_EQ(length, c.markLength);
  }
  // Null data gives no mark even with a nonzero size, and the length output may be null.
  EXPECT_EQ(detectBom(nullptr, 4, nullptr), kBomNone);
  uint8_t mark[4];
  uint32_t length = 0;
  ASSERT_TRUE(copyBom(kBomUtf8, mark, &length));
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(mark[0], 0xEF);
  EXPECT_FALSE(copyBom(42, mark, &length));
}

}  // namespace
