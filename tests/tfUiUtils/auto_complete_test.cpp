#include "tfUiUtils/auto_complete.h"

#include <gtest/gtest.h>

#include <string>

namespace zet::ui {
namespace {

std::vector<CString> suggestions(AutoCompleteDictionary& dict, const char16_t* prefix, int maximum = 5) {
  std::vector<CString> list;
  const int count = dict.suggest(prefix, list, maximum);
  EXPECT_EQ(count, int(list.size()));
  return list;
}

bool suggests(AutoCompleteDictionary& dict, const char16_t* prefix, const CString& text) {
  auto list = suggestions(dict, prefix);
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Values worked out by hand from the two hash definitions.
TEST(AutoComplete, Hashes) {
  EXPECT_EQ(hashText(u""), 0u);
  EXPECT_EQ(hashText(u"abc"), 0x6e3db744u);
  EXPECT_EQ(hashText(u"Ab\u00e9"), 0x8eb63338u);
  EXPECT_EQ(hashPrefix(u"", 0), 40389);
  EXPECT_EQ(hashPrefix(u"Ab", 2), 11576);
  EXPECT_EQ(hashPrefix(u"aB", 2), 11576);
  EXPECT_EQ(hashPrefix(u"Zug", 3), 47193);
}

TEST(AutoComplete, PrefixesOfEveryWordPartFindTheText) {
  AutoCompleteDictionary dict;
  dict.loadWords({}, u"Main Street\nMarket Hall\n");
  struct Case {
    const char16_t* prefix;
    bool found;
  } cases[] = {
      {u"Mai", true},  {u"str", true},  {u"STRE", true}, {u"Main Street", true},
      {u"ain", false}, {u"reet", false}, {u"Main S", false}, {u"x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(suggests(dict, c.prefix, u"Main Street"), c.found) << std::u16string(c.prefix).size();
  }
  // Both texts start with "ma"; texts come back sorted.
  EXPECT_EQ(suggestions(dict, u"ma"), (std::vector<CString>{u"Main Street", u"Market Hall"}));
  EXPECT_TRUE(dict.contains(u"market hall"));
  EXPECT_FALSE(dict.contains(u"Market"));
}

TEST(AutoComplete, PartsStartingAtFifteenAreReachedOnlyByTheWholeText) {
  AutoCompleteDictionary dict;
  const CString longText = u"abcdefghijklmno pqrst";  // "pqrst" starts at 16
  dict.loadWords({}, longText);
  EXPECT_TRUE(suggests(dict, u"abc", longText));
  EXPECT_FALSE(suggests(dict, u"pqr", longText));
  EXPECT_TRUE(suggests(dict, longText, longText));
  EXPECT_TRUE(dict.contains(longText));
}

TEST(AutoComplete, RecordUseCountsAndSaturates) {
  AutoCompleteDictionary dict;
  dict.recordUse(u"alpha");
  dict.recordUse(u"alpha");
  dict.recordUse(u"ALPHA");  // the same word typed in another case
  ASSERT_EQ(dict.wordCount(), 1);
  EXPECT_EQ(dict.wordScore(0), 2);
  // A text of several words is found again as stored, not stored twice.
  dict.recordUse(u"North gate");
  dict.recordUse(u"north Gate");
  ASSERT_EQ(dict.wordCount(), 2);
  EXPECT_EQ(dict.wordScore(1), 1);

  dict.applyRanks({{hashText(u"alpha"), 65535}}, true);
  EXPECT_EQ(dict.wordScore(0), 65535);
  dict.recordUse(u"alpha");
  EXPECT_EQ(dict.wordScore(0), 65535);
}

TEST(AutoComplete, SavedRanksAreDense) {
  AutoCompleteDictionary dict;
  dict.loadWords({}, u"zero\nthree\nthree b\nten\n");
  dict.applyRanks({{hashText(u"three"), 3}, {hashText(u"three b"), 3}, {hashText(u"ten"), 10}}, false);
  CString text;
  AutoCompleteRankTable ranks;
  EXPECT_EQ(dict.saveWords(text, ranks), CString(u"zero\nthree\nthree b\nten\n"));
  ASSERT_EQ(ranks.size(), 4u);
  const uint16_t expected[] = {0, 1, 1, 2};
  const char16_t* texts[] = {u"zero", u"three", u"three b", u"ten"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ranks[i].hash, hashText(texts[i]));
    EXPECT_EQ(ranks[i].rank, expected[i]);
  }
}

TEST(AutoComplete, RanksSurviveASaveAndLoad) {
  AutoCompleteDictionary first;
  const char16_t* uses[] = {u"delta", u"bravo", u"delta", u"echo", u"delta", u"bravo", u"alpha", u"charlie"};
  for (const char16_t* text : uses) first.recordUse(text);
  CString text;
  AutoCompleteRankTable ranks;
  first.saveWords(text, ranks);

  AutoCompleteDictionary second;
  second.loadWords(ranks, text);
  second.rebuildTopList();
  ASSERT_EQ(second.wordCount(), 5);
  // The first use stores a text, each further one counts: delta 2, bravo 1.
  for (int i = 0; i < second.wordCount(); ++i) {
    const CString& word = second.wordText(uint16_t(i));
    const uint16_t want = word == u"delta" ? 2 : word == u"bravo" ? 1 : 0;
    EXPECT_EQ(second.wordScore(uint16_t(i)), want) << i;
  }
  // An empty prefix gives at most the used words, sorted by text.
  EXPECT_EQ(suggestions(second, u"", 3), (std::vector<CString>{u"bravo", u"delta"}));
  // A prefix that matches nothing is filled from the best-used words.
  EXPECT_EQ(suggestions(second, u"zz", 2), (std::vector<CString>{u"bravo", u"delta"}));
}

// Two different texts of one length whose 16-bit prefix hashes collide.
std::pair<CString, CString> collidingPair() {
  std::map<uint16_t, std::u16string> seen;
  std::u16string text = u"aaaa";
  for (int n = 0;; ++n) {
    for (int i = 0, v = n; i < 4; ++i, v /= 26) text[size_t(i)] = char16_t(u'a' + v % 26);
    auto [at, inserted] = seen.emplace(hashPrefix(text.c_str(), 4), text);
    if (!inserted) return {CString(at->second), CString(text)};
  }
}

TEST(AutoComplete, AHashCollisionIsNotTakenForTheStoredText) {
  auto [stored, typed] = collidingPair();
  ASSERT_EQ(hashPrefix(stored, 4), hashPrefix(typed, 4));
  AutoCompleteDictionary dict;
  dict.recordUse(stored);
  EXPECT_FALSE(dict.contains(typed));
  dict.recordUse(typed);
  ASSERT_EQ(dict.wordCount(), 2);  // the typed text is kept, not counted on the other
  EXPECT_EQ(dict.wordScore(0), 0);
  EXPECT_EQ(suggestions(dict, typed, 1), std::vector<CString>{typed});
}

TEST(AutoComplete, HoldsFourThousandNinetySixWordsAndRefusesMore) {
  CString text;
  for (int i = 0; i < AutoCompleteDictionary::kMaxWords; ++i) {
    CString word;
    word.Format(u"item %04d", i);
    text += word + u'\n';
  }
  AutoCompleteDictionary dict;
  dict.loadWords({}, text);
  ASSERT_EQ(dict.wordCount(), 4096);
  EXPECT_TRUE(dict.contains(u"item 0000"));
  EXPECT_TRUE(dict.contains(u"item 4095"));
  EXPECT_EQ(suggestions(dict, u"4095"), std::vector<CString>{u"item 4095"});
  EXPECT_EQ(dict.addWord(u"one too many"), AutoCompleteDictionary::kNoWord);
  dict.recordUse(u"one too many");
  EXPECT_EQ(dict.wordCount(), 4096);
  EXPECT_FALSE(dict.contains(u"one too many"));
  // Word 0 is not disturbed by what would have been number 4096.
  dict.recordUse(u"item 0000");
  EXPECT_EQ(dict.wordScore(0), 1);
  CString saved;
  AutoCompleteRankTable ranks;
  dict.saveWords(saved, ranks);
  EXPECT_EQ(ranks.size(), 4096u);
  EXPECT_EQ(saved.Left(10), CString(u"item 0001\n"));  // the used word moved last
  EXPECT_EQ(saved.GetLength(), text.GetLength());
}

}  // namespace
}  // namespace zet::ui
