// The word store behind the editable combo boxes: every text the user has
// confirmed or that was loaded, how often each was used, and which stored
// texts fit what has been typed so far. The prefixes of each word of a text
// are indexed when the text is added, so a keystroke costs one hash and one
// map search.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <vector>

#include "os/cstring.h"

namespace zet::ui {

// One saved usage rank: the hashText of a word and its dense rank.
struct AutoCompleteRank {
  uint32_t hash = 0;
  uint16_t rank = 0;
};
using AutoCompleteRankTable = std::vector<AutoCompleteRank>;

// 16-bit, case-insensitive: the key of the prefix index.
uint16_t hashPrefix(const char16_t* text, int length);
// 32-bit, case-sensitive: the key of the saved ranks.
uint32_t hashText(const CString& text);

class AutoCompleteDictionary {
 public:
  // Word numbers are 12 bits wide in the index.
  static constexpr int kMaxWords = 4096;
  // addWord's answer when the dictionary is full.
  static constexpr uint16_t kNoWord = 0xFFFF;
  static constexpr int kTopListSize = 5;
  // Word-parts starting at this index or later are not indexed.
  static constexpr int kMaxPartStart = 15;

  AutoCompleteDictionary() = default;
  AutoCompleteDictionary(const AutoCompleteDictionary&) = delete;
  AutoCompleteDictionary& operator=(const AutoCompleteDictionary&) = delete;

  // The operations in the order the combo edits call them.
  virtual bool contains(const CString& text) const;
  // The new word's number; kNoWord (nothing added) for an empty text or a
  // full dictionary.
  virtual uint16_t addWord(const CString& text);
  virtual void loadWords(const AutoCompleteRankTable& ranks, const CString& text);
  virtual CString saveWords(CString& text, AutoCompleteRankTable& ranks) const;
  virtual void applyRanks(const AutoCompleteRankTable& ranks, bool notify);
  virtual void rebuildTopList();
  virtual void recordUse(const CString& text);
  virtual void onScoreChanged(uint16_t word);
  virtual int suggest(const CString& prefix, std::vector<CString>& list, int maximum);
  virtual void resetScores();
  virtual ~AutoCompleteDictionary() = default;

  // Read access for the owner and tests.
  int wordCount() const { return static_cast<int>(words_.size()); }
  const CString& wordText(uint16_t word) const { return words_[word].text; }
  uint16_t wordScore(uint16_t word) const { return words_[word].score; }
  // The words of the top list, best first.
  std::vector<uint16_t> topWords() const;

 private:
  struct Word {
    CString text;
    uint16_t score = 0;
  };
  // Bits 0-11 the word number, bits 12-15 where the matched word-part starts.
  using Packed = uint16_t;
  using Bucket = std::map<uint16_t, std::vector<Packed>>;
  // One indexed prefix of a word: bucket (prefix length - 1), hash, start.
  struct PrefixKey {
    int bucket;
    uint16_t hash;
    int start;
  };

  static Packed pack(uint16_t word, int start) { return Packed(word | start << 12); }
  static uint16_t wordOf(Packed entry) { return entry & 0x0FFF; }
  static int startOf(Packed entry) { return entry >> 12; }

  bool inSuggestionOrder(Packed a, Packed b) const;
  std::vector<PrefixKey> prefixKeysOf(const CString& text) const;
  // The stored word a typed text stands for, or kNoWord.
  uint16_t findWord(const CString& text) const;
  void updateTopList(uint16_t word);
  void sortIndex();

  std::deque<Word> words_;
  std::vector<Bucket> buckets_;
  std::vector<Packed> topList_;
  std::list<uint16_t> savedOrder_;
  // Scores changed without reordering the index (applyRanks without notify):
  // the vectors are sorted again before they are next used.
  bool unsorted_ = false;
};

}  // namespace zet::ui
