/*
 * Checks the locale table, the conversions between locale names and numeric ids, and the natural
 * order used to sort names. The table test walks every row by index and finds it again by name,
 * then compares chosen rows field by field. The conversions return whether they succeeded and pass
 * the answer through a reference. The order tests compare each pair both ways round and then sort
 * a small listing.
 */
#include "core/locale_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/format_text.h"

namespace {

using namespace zet::core;

int logical(const std::u16string& first, const std::u16string& second) {
  return compareLogical(static_cast<int>(first.size()), first.c_str(), static_cast<int>(second.size()),
                        second.c_str());
}

// Reduces a result to -1, 0 or 1, so that the cases fix the order but not the size of the value:
// -5 gives 0 - 1 = -1.
int sign(int value) { return (value > 0) - (value < 0); }

TEST(LocaleTable, RowsAndLookups) {
  EXPECT_EQ(getLocaleEntry(kLocaleCount), nullptr);
  // -1 is also what a failed search returns, so its result can be passed straight on and gives
  // null.
  EXPECT_EQ(getLocaleEntry(-1), nullptr);
  std::set<std::u16string> names;
  for (int i = 0; i < kLocaleCount; ++i) {
    const LocaleEntry* row = getLocaleEntry(i);
    ASSERT_NE(row, nullptr);
    // Names are compared in lower case because the search ignores case: of two rows differing only
    // in case, one could never be found.
    EXPECT_TRUE(names.insert(CString(row->cultureName).MakeLower().str()).second) << CString(row->cultureName);
    EXPECT_EQ(findLocaleByName(row->cultureName), i);
  }
  EXPECT_EQ(CString(getLocaleEntry(0)->cultureName), u"af-ZA");
  EXPECT_EQ(CString(getLocaleEntry(kLocaleCount - 1)->cultureName), u"vi-VN");

  struct Row {
    const char16_t* name;
    uint16_t id;
    const char16_t* english;
    const char16_t* region;
    const char16_t* native;
  };
  // Rows for a language without a country, such as zh-Hans, have an empty region and not a null
  // one.
  const Row rows[] = {
      {u"es-ES", 3082, u"Spanish", u"Spain", u"Espa\u00F1ol"},
      {u"zh-Hans", 4, u"Chinese (Simplified)", u"", u"\u4E2D\u6587"},
      {u"en-CB", 9225, u"English", u"Caribbean", u"English"},
      {u"div-MV", 1125, u"Dhivehi", u"Maldives", u"\u078B\u07A8\u0788\u07AC\u0780\u07A8\u0784\u07A6\u0790\u07B0"},
      {u"wen-DE", 1070, u"Upper Sorbian", u"Germany", u"Hornjoserb\u0161\u0107ina"},
      {u"en-US", 1033, u"English", u"United States", u"English"},
      {u"zh-Hant", 31748, u"Chinese (Traditional)", u"", u"\u4E2D\u6587"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(CString(row.name));
    const LocaleEntry* entry = getLocaleEntry(findLocaleByName(row.name));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->languageId, row.id);
    EXPECT_EQ(CString(entry->englishName), row.english);
    EXPECT_EQ(CString(entry->regionName), row.region);
    EXPECT_EQ(CString(entry->nativeName), row.native);
    CString name;
    EXPECT_TRUE(lcidToLocaleName(row.id, name));
    EXPECT_EQ(name, row.name);
  }

  // Two ids lead to the es-ES row, 1034 and 3082, but the name converts back only to the row's own
  // 3082.
  EXPECT_EQ(findLocaleByLcid(1034), findLocaleByName(u"es-ES"));
  uint16_t id = 1;
  EXPECT_TRUE(localeNameToLcid(u"ES-es", id));
  EXPECT_EQ(id, 3082);
  EXPECT_TRUE(localeNameToLcid(u"cy-SR-sp", id));
  EXPECT_EQ(id, 3098);
  // A failed conversion sets the id to 0, so the 3098 of the call before does not linger.
  EXPECT_FALSE(localeNameToLcid(u"xx-XX", id));
  EXPECT_EQ(id, 0);
  EXPECT_FALSE(localeNameToLcid(nullptr, id));
  // The custom language's id has no row in the table; the functions tested below handle it apart
  // from the rows.
  EXPECT_EQ(findLocaleByLcid(972), -1);
}

TEST(LocaleTable, CustomLanguage) {
  uint16_t id = 0;
  // Codes match in any case, but the id converts back to the one spelling "custm".
  EXPECT_TRUE(languageCodeToId(u"CUSTM", id));
  EXPECT_EQ(id, 972);
  EXPECT_TRUE(languageCodeToId(u"de-de", id));
  EXPECT_EQ(id, 1031);
  EXPECT_FALSE(languageCodeToId(u"klingon", id));
  EXPECT_EQ(id, 0);

  CString text;
  EXPECT_TRUE(languageIdToCode(972, text));
  EXPECT_EQ(text, u"custm");
  EXPECT_TRUE(languageIdToCode(1036, text));
  EXPECT_EQ(text, u"fr-FR");
  EXPECT_FALSE(languageIdToCode(1, text));

  EXPECT_TRUE(languageIdToDisplayName(972, text));
  EXPECT_EQ(text, u"Custom language");
  EXPECT_TRUE(languageIdToNativeName(972, text));
  EXPECT_EQ(text, u"Custom language");
  EXPECT_TRUE(languageIdToDisplayName(1031, text));
  EXPECT_EQ(text, u"German");
  EXPECT_TRUE(languageIdToNativeName(1031, text));
  EXPECT_EQ(text, u"Deutsch");
  EXPECT_FALSE(languageIdToDisplayName(7, text));
  EXPECT_FALSE(languageIdToNativeName(7, text));
}

TEST(NaturalOrder, Pairs) {
  struct Case {
    std::u16string first;
    std::u16string second;
    int expected;  // the sign
  };
  // Runs of digits compare by value, so "file2" precedes "file10". For equal values the run with
  // more leading zeros comes first: "a007" before "a7" and "a00" before "a0". Letter case does not
  // count. A hyphen or apostrophe sorts after digits, and the hyphen still before letters, unlike
  // the space and underscore, which come before digits.
  const Case cases[] = {
      {u"file2", u"file10", -1},  {u"File2", u"file2", 0},   {u"a007", u"a7", -1},   {u"a0", u"a00", 1},
      {u"a b", u"a_b", -1},       {u"a-b", u"a9b", 1},       {u"a-b", u"aab", -1},   {u"x'y", u"x9y", 1},
      {u"abc", u"abd", -1},       {u"ab", u"abc", -1},       {u"", u"", 0},          {u"", u"a", -1},
      {u"1", u"01", 1},           {u"v1.10", u"v1.9", 1},    {u"img12b", u"img12a", 1},
      {u"a10b", u"a9c", 1},       {u"a12x", u"a13x", -1},    {u"9", u"10", -1},      {u"a!", u"a#", -1},
      {u"1000", u"999", 1},       {u"x01y", u"x1y", -1},     {u"Z", u"a", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.first) + u" vs " + c.second);
    EXPECT_EQ(sign(logical(c.first, c.second)), c.expected);
    // Swapping the texts must flip the sign, which std::sort relies on below.
    EXPECT_EQ(sign(logical(c.second, c.first)), -c.expected);
  }
  EXPECT_TRUE(isNamePunctuation(u'~'));
  EXPECT_FALSE(isNamePunctuation(u'a'));
  EXPECT_FALSE(isNamePunctuation(u'/'));
}

TEST(NaturalOrder, SortsAFolderListing) {
  std::vector<std::u16string> names = {u"job10", u"Job2", u"job1", u"job 3", u"job-1", u"job01", u"job_a", u"jobx"};
  // No two of these names compare equal, so the sorted result is unique even though std::sort is
  // not stable.
  std::sort(names.begin(), names.end(),
            [](const std::u16string& a, const std::u16string& b) { return logical(a, b) < 0; });
  const std::vector<std::u16string> expected = {u"job 3", u"job_a", u"job01", u"job1",
                                                u"Job2",  u"job10", u"job-1", u"jobx"};
  EXPECT_EQ(names, expected);
}

}  // namespace
