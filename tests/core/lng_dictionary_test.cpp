/*
 * Tests the parser that turns bracketed text into pairs of source and translation, the helpers for
 * key order and context suffixes, and the dictionary that loads such a file and answers lookups.
 * The parser cases go through parse(), which flattens the entries into plain pairs for comparison.
 * The error cases also install LogCapture and ErrorMessages, which hook into process-wide settings
 * and so have to be alive around the call. The dictionary tests first write a file to a temporary
 * device and then load it by its device path.
 */
#include "core/lng_dictionary.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/message_hooks.h"
#include "core/text_traits.h"
#include "tests/core/lng_test_file.h"
#include "tests/support/test_support.h"

namespace {

using namespace zet::core;

// The sink lambda captures nothing, so it reaches the lines through this function instead of
// through a LogCapture object. Two captures alive at once would therefore share one list, and the
// second would clear it.
std::vector<CString>& loggedLines() {
  static std::vector<CString> lines;
  return lines;
}

// Collects the log lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    loggedLines().clear();
    setLogSink([](unsigned, const CString& text) { loggedLines().push_back(text); });
  }
  ~LogCapture() { setLogSink(nullptr); }
  const std::vector<CString>& lines() const { return loggedLines(); }
};

// Keeps the error messages shown to the user while it is installed.
class ErrorMessages : public MessageNotifier {
 public:
  // The notifier is registered by address, so the object must stay where it is until its
  // destructor takes the pointer back.
  ErrorMessages() { setMessageNotifier(this); }
  ~ErrorMessages() override { setMessageNotifier(nullptr); }
  void showTitledError(const CString& title, const CString& text) override {
    EXPECT_EQ(title, CString(u"TRANSLATION ERROR"));
    shown.push_back(text);
  }
  std::vector<CString> shown;
};

using Pairs = std::vector<std::pair<CString, CString>>;

// The entries point into `text`, so the pairs are built here while that buffer is still alive. The
// list starts empty, which is why the returned count must equal its size.
Pairs parse(const std::u16string& text, int* errorLine = nullptr) {
  LngEntryList entries;
  std::size_t added = parseLngEntries(text.data(), text.data() + text.size(), entries, errorLine);
  EXPECT_EQ(added, entries.size());
  Pairs pairs;
  for (const LngEntry& entry : entries)
    pairs.emplace_back(textFromBuffer(entry.source, entry.sourceLength), entry.translation());
  return pairs;
}

TEST(LngFormat, ReadsBracketedPairs) {
  struct Case {
    const char16_t* name;
    std::u16string text;
    Pairs expected;
  };
  // Inner brackets are balanced, so "[x [y] z]" is one text. Anything outside brackets is skipped,
  // which lets [a] and [b] pair up across other lines. An empty source still uses up its
  // translation: "[]" takes "[x]" with it, and "[c]" then pairs with the next "[]" as an empty
  // translation. A source with no partner yields nothing.
  const Case cases[] = {
      {u"pair", u"[a]\r\n[b]\r\n", {{u"a", u"b"}}},
      {u"no final break", u"[a]\r\n[b]", {{u"a", u"b"}}},
      {u"LF only", u"[a]\n[b]\n[c]\n[d]", {{u"a", u"b"}, {u"c", u"d"}}},
      {u"nested", u"[x [y] z]\r\n[t]\r\n", {{u"x [y] z", u"t"}}},
      {u"noise", u"\uFEFFfree text\r\n[a] trailing\r\nno brackets\r\n\r\n[b]\r\n", {{u"a", u"b"}}},
      {u"empty source dropped", u"[]\r\n[x]\r\n[c]\r\n[]\r\n", {{u"c", u""}}},
      {u"source at the end", u"[a]\r\n[b]\r\n[c]", {{u"a", u"b"}}},
      {u"source without translation", u"[a]\r\n", {}},
      {u"only text", u"nothing here", {}},
      {u"empty", u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.name));
    EXPECT_EQ(parse(c.text), c.expected);
  }
}

TEST(LngFormat, FirstErrorIsLoggedShownAndKeepsEarlierPairs) {
  struct Case {
    std::u16string text;
    Pairs expected;
    std::u16string message;
    int line;
  };
  // The message quotes the text after the opening bracket. It ends at the next bracketed text for
  // "[a] [b]", giving "a] ", at the line end for "[c [d]", and after 80 units for the 70000 long
  // text. Lines count from 1. In the fifth case the error strikes the translation, so its source
  // "a" gives no pair either.
  const Case cases[] = {
      {u"[a] [b]\r\n", {}, u"Missed new line in lng file: [xxx] [yyy]\nError at line:\na] ", 1},
      {u"[a\r\n[b]\r\n", {}, u"No matching ']' in lng file.\nError at line:\na", 1},
      {u"[1]\r\n[2]\r\n[c [d]\r\n[e]\r\n[f]\r\n[g]\r\n", {{u"1", u"2"}}, u"No matching ']' in lng file.\nError at line:\nc [d]", 3},
      {u"[1]\r\n[2]\r\n[unclosed", {{u"1", u"2"}}, u"No matching ']' in lng file.\nError at line:\nunclosed", 3},
      {u"[a]\r\n[b] [c]\r\n[d]\r\n[e]", {}, u"Missed new line in lng file: [xxx] [yyy]\nError at line:\nb] ", 2},
      {u"[1]\r\n[2]\r\n[" + std::u16string(70000, u'x') + u"]\r\n[t]\r\n", {{u"1", u"2"}},
       u"Text too long in lng file.\nError at line:\n" + std::u16string(80, u'x'), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.text));
    LogCapture log;
    ErrorMessages messages;
    // No case expects -1, so the parser must have stored the line itself.
    int line = -1;
    EXPECT_EQ(parse(c.text, &line), c.expected);
    EXPECT_EQ(line, c.line);
    // One line, not several: parsing stops at the first error, so the sound pairs after "[c [d]"
    // are not read.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], CString(c.message));
    EXPECT_EQ(messages.shown, std::vector<CString>{CString(c.message)});
  }
}

TEST(LngFormat, GarbageNeverReadsPastTheEnd) {
  // Each text lives in a buffer of its own size, so that a read past its
  // end is caught by the address sanitizer build.
  std::mt19937 generator(11);
  // The fixed seed repeats the same texts on every run. The literal holds nine units before its
  // closing zero, so the index % 9 reaches 0 to 8 and never that zero.
  const char16_t alphabet[] = u"[]@\r\n a\\$";
  LogCapture quiet;
  for (int round = 0; round < 3000; ++round) {
    // Lengths run from 0 to 63. For length 0 data() may be null, so the parser must also cope with
    // an empty range of null pointers.
    std::vector<char16_t> text(generator() % 64);
    for (char16_t& unit : text)
      unit = generator() % 4 == 0 ? static_cast<char16_t>(generator()) : alphabet[generator() % 9];
    LngEntryList entries;
    parseLngEntries(text.data(), text.data() + text.size(), entries);
    for (const LngEntry& entry : entries) {
      EXPECT_GE(entry.source, text.data());
      EXPECT_LE(entry.source + entry.sourceLength, text.data() + text.size());
      EXPECT_LE(entry.translationText + entry.translationLength, text.data() + text.size());
    }
  }
}

// A key sorts before its own prefix, "abc" before "ab", but otherwise the first differing code
// unit decides: "ab" comes before "b", and U+00E9 after "z" because 0xE9 is greater than 0x7A. The
// suffix is cut at the last "@@", so "a@@b@@c" keeps "a@@b", while a single "@" is ordinary text.
TEST(LngFormat, KeyOrderAndContextSuffix) {
  EXPECT_LT(compareLngKeys(u"abc", 3, u"ab", 2), 0);  // the longer key first
  EXPECT_GT(compareLngKeys(u"ab", 2, u"abc", 3), 0);
  EXPECT_EQ(compareLngKeys(u"ab", 2, u"ab", 2), 0);
  EXPECT_LT(compareLngKeys(u"ab", 2, u"b", 1), 0);
  EXPECT_GT(compareLngKeys(u"\u00E9", 1, u"z", 1), 0);  // code-unit order

  for (auto [text, stripped] : std::vector<std::pair<const char16_t*, const char16_t*>>{
           {u"Open@@menu", u"Open"},
           {u"Open", u"Open"},
           {u"a@b", u"a@b"},
           {u"a@@b@@c", u"a@@b"},
           {u"mail@@", u"mail"},
           {u"@@x", u""},
           {u"@", u"@"},
           {u"", u""}})
    EXPECT_EQ(stripKeyContext(text), stripped) << CString(text);
}

class LngDictionaryTest : public ::testing::Test {
 protected:
  // The leading mark U+FEFF is stored low byte first, so the file begins with the bytes FF FE.
  CString write(const std::string& name, const std::u16string& text) {
    return zet::test::writeLngFile(device_, name, u"\uFEFF" + text);
  }
  zet::test::TempDevice device_;
};

TEST_F(LngDictionaryTest, LooksUpKeys) {
  CString path = write("fr.lng",
                       u"[Open@@menu]\r\n[Ouvrir]\r\n"
                       u"[ab]\r\n[AB]\r\n[abc]\r\n[ABC]\r\n"
                       u"[Line one\\nLine two]\r\n[Ligne un\\r\\nLigne deux]\r\n"
                       u"[Same]\r\n[first]\r\n[Same]\r\n[second]\r\n"
                       u"[Untranslated@@ctx]\r\n[]\r\n"
                       u"[$NAME$]\r\n[never]\r\n");
  LngDictionary dictionary(path, 0);
  ASSERT_TRUE(dictionary.isLoaded());
  EXPECT_EQ(dictionary.getPath(), path);
  struct Case {
    const char16_t* key;
    const char16_t* expected;
  };
  // A key without an entry, or with an empty translation, falls back to itself with its context
  // cut off: "Open@@file" gives "Open". Of two equal keys the first in the file wins. The file
  // holds a backslash and a letter where the lookup key and the result have real line breaks.
  const Case cases[] = {
      {u"Open@@menu", u"Ouvrir"},
      {u"Open@@file", u"Open"},
      {u"Open", u"Open"},
      {u"ab", u"AB"},
      {u"abc", u"ABC"},
      {u"a", u"a"},
      {u"Line one\nLine two", u"Ligne un\r\nLigne deux"},
      {u"Same", u"first"},
      {u"Untranslated@@ctx", u"Untranslated"},
      {u"$NAME$", u"$NAME$"},
      {u"Missing\r\nbreak", u"Missing\r\nbreak"},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(dictionary.lookup(c.key), c.expected) << CString(c.key);
  EXPECT_EQ(dictionary.lookup(nullptr), u"");
}

TEST_F(LngDictionaryTest, MarkingFlags) {
  CString path = write("marks.lng", u"[Yes]\r\n[Oui]\r\n[Blank@@x]\r\n[]\r\n");
  LngDictionary missing(path, LngDictionary::kMarkMissing);
  EXPECT_EQ(missing.lookup(u"Yes"), u"Oui");
  EXPECT_EQ(missing.lookup(u"No@@button"), u"!No!");
  EXPECT_EQ(missing.lookup(u"x"), u"!x!");
  // Single digits, signs, blanks and the backslash come back unmarked, while the single letter "x"
  // above is marked.
  for (const char16_t* kept : {u"7", u"?", u"%", u"\u00B0", u" ", u"\\"}) EXPECT_EQ(missing.lookup(kept), kept);
  // An empty translation is not a missing key, so this flag leaves it alone; the other flag below
  // does the reverse.
  EXPECT_EQ(missing.lookup(u"Blank@@x"), u"Blank");

  LngDictionary empty(path, LngDictionary::kMarkEmptyTranslation);
  EXPECT_EQ(empty.lookup(u"Blank@@x"), u"~Blank~");
  EXPECT_EQ(empty.lookup(u"No@@button"), u"No");
}

TEST_F(LngDictionaryTest, LoadFailuresAndReloads) {
  CString missingPath = CString(u"\\missing.lng");
  LngDictionary dictionary(missingPath, 0);
  EXPECT_FALSE(dictionary.isLoaded());
  EXPECT_EQ(dictionary.getPath(), u"");
  // Lookups work without a loaded file: they return the key without its context.
  EXPECT_EQ(dictionary.lookup(u"Open@@menu"), u"Open");

  CString path = write("de.lng", u"[Yes]\r\n[Ja]\r\n");
  EXPECT_TRUE(dictionary.load(path));
  EXPECT_EQ(dictionary.lookup(u"Yes"), u"Ja");
  // The same path again is not read again.
  write("de.lng", u"[Yes]\r\n[Jawohl]\r\n");
  EXPECT_TRUE(dictionary.load(path));
  EXPECT_EQ(dictionary.lookup(u"Yes"), u"Ja");

  // A file without pairs is read but not loaded.
  CString noPairs = write("none.lng", u"just text\r\n");
  EXPECT_FALSE(dictionary.load(noPairs));
  // The failed load also dropped the pairs of de.lng, so "Yes" no longer gives "Ja".
  EXPECT_EQ(dictionary.lookup(u"Yes"), u"Yes");
}

}  // namespace
