/*
 * Stores texts and finds those in which a word begins with what was typed. Adding a text hashes
 * the prefixes of its words into buckets chosen by prefix length, with entries kept in suggestion
 * order. A lookup hashes the typed text once, reads that one vector and compares characters, since
 * hashes collide. The index is ordered by the scores in words_, so a score change must either move
 * the word's entries (onScoreChanged) or set unsorted_, which sortIndex settles before the next
 * use. loadWords leaves the top list alone; rebuildTopList derives it from the index.
 */
#include "tfUiUtils/auto_complete.h"

#include <algorithm>
#include <set>
#include <utility>

#include "os/wide_text.h"

namespace zet::ui {

namespace {

constexpr uint16_t kPrefixHashSeed = 40389;
// The largest value a uint16_t holds; one more increment would wrap the most used word to 0.
constexpr uint16_t kScoreLimit = 65535;

// bits must lie between 1 and 31: with 0 the right shift would be by 32, which is undefined for a
// 32-bit value.
uint32_t rotateLeft(uint32_t value, int bits) { return value << bits | value >> (32 - bits); }

// A space or a control character: what the device's classification calls
// neither a letter, a digit nor punctuation below 257. Everything from 257 up
// belongs to a word.
bool isSeparator(char16_t c) { return c <= 0x20 || (c >= 0x7F && c <= 0xA0); }

bool sameTextNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (os::lowerUnit(a[i]) != os::lowerUnit(b[i])) return false;
  }
  return true;
}

}  // namespace

uint16_t hashPrefix(const char16_t* text, int length) {
  uint32_t h = kPrefixHashSeed;
  // The length is not mixed in, because the bucket already keeps prefixes of different lengths
  // apart.
  for (int i = 0; i < length; ++i) h = ((h * 403) & 0xFFFF) ^ (os::lowerUnit(text[i]) & 0xFFFF);
  return static_cast<uint16_t>(h);
}

uint32_t hashText(const CString& text) {
  // Saved rank tables hold these values, so changing any step here would leave stored ranks
  // without a matching word.
  uint32_t h = 0;
  for (char16_t c : text.str()) {
    uint32_t k = c * 0xCC9E2D51u;
    k = rotateLeft(k, 15);
    h ^= k * 0x1B873593u;
    h = rotateLeft(h, 13);
    h = h * 5 + 0xE6546B64u;
  }
  return h;
}

bool AutoCompleteDictionary::inSuggestionOrder(Packed a, Packed b) const {
  // An early word start beats any score: start 0 with score 1 comes before start 3 with score 9.
  if (startOf(a) != startOf(b)) return startOf(a) < startOf(b);
  const Word& wa = words_[wordOf(a)];
  const Word& wb = words_[wordOf(b)];
  if (wa.score != wb.score) return wa.score > wb.score;
  return wa.text.str() < wb.text.str();
}

std::vector<AutoCompleteDictionary::PrefixKey> AutoCompleteDictionary::prefixKeysOf(const CString& text) const {
  std::vector<PrefixKey> keys;
  const char16_t* units = text.c_str();
  const int length = text.GetLength();
  // s is where the current word starts, k the length of the prefix being tried. "ab cd" gives a
  // and ab at 0, c and cd at 3, then the whole text at 0 with length 5.
  int s = 0;
  int k = 1;
  bool stoppedEarly = false;
  while (s + k - 1 < length) {
    // Indexed starts therefore run from 0 to 14 and fit the four bits that pack gives them.
    if (s >= kMaxPartStart) {
      stoppedEarly = true;
      break;
    }
    if (isSeparator(units[s + k - 1])) {
      s += k;
      k = 1;
      continue;
    }
    keys.push_back({k - 1, hashPrefix(units + s, k), s});
    ++k;
  }
  // A text with parts beyond the indexed start positions stays reachable by
  // its whole text. So does any text of several words: otherwise it would
  // never be found again as stored, and each confirmation would store it once
  // more instead of counting its use.
  if (stoppedEarly || s > 0) keys.push_back({length - 1, hashPrefix(units, length), 0});
  return keys;
}

uint16_t AutoCompleteDictionary::addWord(const CString& text) {
  // Word numbers beyond 12 bits would alias the first words in the index.
  if (text.IsEmpty() || words_.size() >= kMaxWords) return kNoWord;
  // The upper_bound below needs vectors that are in order, so pending score changes are sorted in
  // first.
  sortIndex();
  const auto word = static_cast<uint16_t>(words_.size());
  // The word is stored before its entries, because inSuggestionOrder looks up its score and text.
  words_.push_back({text, 0});
  if (buckets_.size() < size_t(text.GetLength())) buckets_.resize(size_t(text.GetLength()));
  // The same part twice ("ab ab") is indexed once, at its first start.
  std::set<std::pair<int, uint16_t>> indexed;
  for (const PrefixKey& key : prefixKeysOf(text)) {
    if (!indexed.insert({key.bucket, key.hash}).second) continue;
    std::vector<Packed>& entries = buckets_[size_t(key.bucket)][key.hash];
    const Packed entry = pack(word, key.start);
    entries.insert(std::upper_bound(entries.begin(), entries.end(), entry,
                                    [this](Packed a, Packed b) { return inSuggestionOrder(a, b); }),
                   entry);
  }
  return word;
}

uint16_t AutoCompleteDictionary::findWord(const CString& text) const {
  const int length = text.GetLength();
  if (length == 0 || size_t(length) > buckets_.size()) return kNoWord;
  const Bucket& bucket = buckets_[size_t(length - 1)];
  auto found = bucket.find(hashPrefix(text.c_str(), length));
  if (found == bucket.end()) return kNoWord;
  // The characters are compared too: two texts of one length often share a
  // 16-bit hash, and a typed text must never be taken for another one.
  for (Packed entry : found->second) {
    // Only an entry at start 0 can stand for the whole text; the length test in sameTextNoCase
    // then drops longer texts that merely begin with it.
    if (startOf(entry) != 0) continue;
    const Word& word = words_[wordOf(entry)];
    if (sameTextNoCase(word.text.view(), text.view())) return wordOf(entry);
  }
  return kNoWord;
}

bool AutoCompleteDictionary::contains(const CString& text) const { return findWord(text) != kNoWord; }

void AutoCompleteDictionary::recordUse(const CString& text) {
  const uint16_t word = findWord(text);
  // A text not yet stored enters with score 0, so its second use is the first one counted.
  if (word == kNoWord) {
    const uint16_t added = addWord(text);
    if (added != kNoWord) savedOrder_.push_back(added);
    return;
  }
  if (words_[word].score < kScoreLimit) {
    ++words_[word].score;
    onScoreChanged(word);
  }
  // The most recently confirmed texts are saved last.
  savedOrder_.remove(word);
  savedOrder_.push_back(word);
  updateTopList(word);
}

void AutoCompleteDictionary::updateTopList(uint16_t word) {
  const Packed entry = pack(word, 0);
  if (topList_.empty()) {
    topList_.push_back(entry);
  } else {
    auto order = [this](Packed a, Packed b) { return inSuggestionOrder(a, b); };
    // Scores may have changed since the list was last ordered, and upper_bound needs it in order.
    std::stable_sort(topList_.begin(), topList_.end(), order);
    if (std::none_of(topList_.begin(), topList_.end(), [&](Packed e) { return wordOf(e) == word; }))
      topList_.insert(std::upper_bound(topList_.begin(), topList_.end(), entry, order), entry);
  }
  // Cutting after the insert lets a weak newcomer fall out: behind five better words it lands
  // sixth and is dropped.
  if (topList_.size() > size_t(kTopListSize)) topList_.resize(kTopListSize);
}

void AutoCompleteDictionary::onScoreChanged(uint16_t word) {
  if (word >= words_.size()) return;
  sortIndex();
  auto order = [this](Packed a, Packed b) { return inSuggestionOrder(a, b); };
  for (const PrefixKey& key : prefixKeysOf(words_[word].text)) {
    auto found = buckets_[size_t(key.bucket)].find(key.hash);
    if (found == buckets_[size_t(key.bucket)].end()) continue;
    std::vector<Packed>& entries = found->second;
    // A linear search, since the score has already changed and the old place no longer fits the
    // order. addWord puts a word at most once into each vector.
    auto at = std::find_if(entries.begin(), entries.end(), [&](Packed e) { return wordOf(e) == word; });
    if (at == entries.end()) continue;
    const Packed entry = *at;
    entries.erase(at);
    entries.insert(std::upper_bound(entries.begin(), entries.end(), entry, order), entry);
  }
}

void AutoCompleteDictionary::sortIndex() {
  if (!unsorted_) return;
  auto order = [this](Packed a, Packed b) { return inSuggestionOrder(a, b); };
  for (Bucket& bucket : buckets_) {
    for (auto& [hash, entries] : bucket) std::stable_sort(entries.begin(), entries.end(), order);
  }
  unsorted_ = false;
}

void AutoCompleteDictionary::rebuildTopList() {
  // Forces a full sort, so the leading entries taken below follow the current scores whatever the
  // flag said.
  unsorted_ = true;
  sortIndex();
  topList_.clear();
  if (buckets_.empty()) return;
  std::set<uint16_t> taken;
  // Bucket 0 holds the one-letter prefixes, so each of its vectors offers its five leading
  // entries; unused words are passed over.
  for (const auto& [hash, entries] : buckets_[0]) {
    const size_t n = std::min(entries.size(), size_t(kTopListSize));
    for (size_t i = 0; i < n; ++i) {
      // A word found under several first letters is listed once.
      if (words_[wordOf(entries[i])].score > 0 && taken.insert(wordOf(entries[i])).second)
        topList_.push_back(entries[i]);
    }
  }
  if (topList_.size() >= 2) {
    const size_t best = std::min(topList_.size(), size_t(kTopListSize));
    std::partial_sort(topList_.begin(), topList_.begin() + long(best), topList_.end(),
                      [this](Packed a, Packed b) { return inSuggestionOrder(a, b); });
  }
  size_t keep = 0;
  // The list is sorted by start first, so this keeps the run that shares the best start: starts 0,
  // 0, 3 leave two entries. An empty list stops at the size test before element 0 is read.
  while (keep < topList_.size() && keep < size_t(kTopListSize) && startOf(topList_[keep]) <= startOf(topList_[0]))
    ++keep;
  topList_.resize(keep);
}

int AutoCompleteDictionary::suggest(const CString& prefix, std::vector<CString>& list, int maximum) {
  list.clear();
  if (maximum <= 0) return 0;
  sortIndex();
  const int length = prefix.GetLength();
  if (length > 0 && size_t(length) <= buckets_.size()) {
    const Bucket& bucket = buckets_[size_t(length - 1)];
    auto found = bucket.find(hashPrefix(prefix.c_str(), length));
    if (found != bucket.end()) {
      // Entries come best first, so stopping at the maximum keeps the best matches; the sort
      // afterwards only puts the chosen ones in text order.
      for (Packed entry : found->second) {
        if (int(list.size()) >= maximum) break;
        const Word& word = words_[wordOf(entry)];
        // Another prefix with the same 16-bit hash is not a match.
        if (!sameTextNoCase(word.text.view().substr(size_t(startOf(entry)), size_t(length)), prefix.view()))
          continue;
        list.push_back(word.text);
      }
      std::sort(list.begin(), list.end());
    }
  }
  // Places still free go to the top list, sorted on its own and put after the matches. An empty
  // prefix gets only these.
  std::vector<CString> fromTop;
  for (Packed entry : topList_) {
    if (int(list.size() + fromTop.size()) >= maximum) break;
    const CString& text = words_[wordOf(entry)].text;
    if (std::find(list.begin(), list.end(), text) != list.end()) continue;
    if (std::find(fromTop.begin(), fromTop.end(), text) != fromTop.end()) continue;
    fromTop.push_back(text);
  }
  std::sort(fromTop.begin(), fromTop.end());
  list.insert(list.end(), fromTop.begin(), fromTop.end());
  return static_cast<int>(list.size());
}

CString AutoCompleteDictionary::saveWords(CString& text, AutoCompleteRankTable& ranks) const {
  // Dense ranks: score 0 is rank 0, the smallest non-zero score rank 1...
  std::set<uint16_t> scores;
  for (const Word& word : words_) {
    if (word.score > 0) scores.insert(word.score);
  }
  std::map<uint16_t, uint16_t> rankOf{{0, 0}};
  uint16_t next = 1;
  // Scores 0, 3, 3 and 70 become ranks 0, 1, 1 and 2.
  for (uint16_t score : scores) rankOf[score] = next++;
  ranks.clear();
  ranks.reserve(words_.size());
  for (const Word& word : words_) ranks.push_back({hashText(word.text), rankOf[word.score]});
  text.Empty();
  for (uint16_t word : savedOrder_) {
    text += words_[word].text;
    text += u'\n';
  }
  return text;
}

void AutoCompleteDictionary::loadWords(const AutoCompleteRankTable& ranks, const CString& text) {
  const std::u16string_view all = text.view();
  size_t begin = 0;
  // The last line may lack its newline, and empty lines are skipped. begin moves past the end
  // after the last piece, which ends the loop even for an empty text.
  while (begin <= all.size()) {
    size_t end = all.find(u'\n', begin);
    if (end == std::u16string_view::npos) end = all.size();
    if (end > begin) {
      const uint16_t word = addWord(CString(all.substr(begin, end - begin)));
      if (word != kNoWord) savedOrder_.push_back(word);
    }
    begin = end + 1;
  }
  // Without notify the index is sorted once, before its next use, instead of being adjusted for
  // each word.
  applyRanks(ranks, false);
}

void AutoCompleteDictionary::applyRanks(const AutoCompleteRankTable& ranks, bool notify) {
  std::map<uint32_t, uint16_t> rankOf;
  for (const AutoCompleteRank& r : ranks) rankOf[r.hash] = r.rank;
  for (size_t i = 0; i < words_.size() && !rankOf.empty(); ++i) {
    auto found = rankOf.find(hashText(words_[i].text));
    if (found == rankOf.end()) continue;
    if (found->second != words_[i].score) {
      // The rank replaces the count: words with scores 3 and 70 at saving come back with 1 and 2.
      words_[i].score = found->second;
      const auto word = static_cast<uint16_t>(i);
      if (notify) {
        onScoreChanged(word);
        updateTopList(word);
      } else {
        unsorted_ = true;
      }
    }
    // Each rank is spent on one word, so the loop can stop as soon as the table is empty.
    rankOf.erase(found);
  }
}

void AutoCompleteDictionary::resetScores() {
  for (Word& word : words_) word.score = 0;
  unsorted_ = true;
}

std::vector<uint16_t> AutoCompleteDictionary::topWords() const {
  std::vector<uint16_t> result;
  for (Packed entry : topList_) result.push_back(wordOf(entry));
  return result;
}

}  // namespace zet::ui
