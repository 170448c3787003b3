/*
 * Answers a text key from a bounded cache and, on a miss, from the current language dictionary,
 * whose answer is then stored. The cache pairs a map for finding a text with a list for the age of
 * its key; both change under one lock, so that they hold the same keys. The dictionary search
 * itself runs outside that lock, on a counted pointer of its own. Loading or unloading a language
 * swaps the dictionary and empties the cache.
 */
#include "core/translation_table.h"

#include "core/format_text.h"
#include "core/lng_dictionary.h"
#include "core/text_traits.h"

namespace zet::core {

bool TranslationTable::find(const std::string& key, CString& text) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto found = texts_.find(key);
  if (found == texts_.end()) return false;
  text = found->second;
  return true;
}

void TranslationTable::insert(const std::string& key, const CString& text) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto found = texts_.find(key);
  if (found != texts_.end()) {
    // Two threads missed on the same key: the later text wins, and the key
    // keeps its one place in the age list.
    found->second = text;
    return;
  }
  // With 64 keys held, a 65th drops the back of the list, the oldest. The map entry goes first,
  // because the key given to erase is the list's own string, which pop_back destroys.
  if (keys_.size() >= kCapacity) {
    texts_.erase(keys_.back());
    keys_.pop_back();
  }
  keys_.push_front(key);
  texts_.emplace(key, text);
}

void TranslationTable::clear() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  texts_.clear();
  keys_.clear();
}

CString TranslationTable::lookupAndCache(const char16_t* wideKey, const std::string& narrowKey) {
  if (!wideKey || !*wideKey || narrowKey.empty()) return CString();
  CString text = lookup(wideKey);
  // A key that has no translation is stored too, so asking for it again needs no new search.
  insert(narrowKey, text);
  return text;
}

CString TranslationTable::lookup(const char16_t* wideKey) const {
  std::shared_ptr<LngDictionary> dictionary = getDictionary();
  return dictionary ? dictionary->lookup(wideKey) : stripKeyContext(wideKey);
}

std::shared_ptr<LngDictionary> TranslationTable::getDictionary() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return dictionary_;
}

void TranslationTable::setDictionary(std::shared_ptr<LngDictionary> dictionary) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  dictionary_ = std::move(dictionary);
}

TranslationTable& getTranslationTable() {
  static TranslationTable* table = new TranslationTable;
  return *table;
}

CString translate(const char* key) {
  if (!key) return CString();
  TranslationTable& table = getTranslationTable();
  CString text;
  if (table.find(key, text)) return text;
  return table.lookupAndCache(fromUtf8(key), key);
}

CString translateWideKey(const char16_t* key) {
  if (!key) return CString();
  std::string narrowKey = toUtf8(key);
  TranslationTable& table = getTranslationTable();
  CString text;
  if (table.find(narrowKey, text)) return text;
  // Ill-formed UTF-16 has no UTF-8 form to be cached under.
  if (narrowKey.empty()) return table.lookup(key);
  return table.lookupAndCache(key, narrowKey);
}

void translateText(CString& out, const char* key, const char16_t* argument) {
  formatText(out, translate(key), 1, argument);
}

bool loadLanguageFile(const CString& path, uint32_t option) {
  TranslationTable& table = getTranslationTable();
  // Comes before the path check, so the cache is emptied even when the current dictionary stays.
  table.clear();
  std::shared_ptr<LngDictionary> current = table.getDictionary();
  // A dictionary of the same path that found no pairs is read again rather
  // than reported as loaded.
  if (current && current->isLoaded() && current->getPath() == path) return true;
  unloadLanguageFile();
  auto dictionary = std::allocate_shared<LngDictionary>(HeapAllocator<LngDictionary>(), path, option);
  // Read here because the move below leaves the pointer empty.
  bool loaded = dictionary->isLoaded();
  table.setDictionary(std::move(dictionary));
  return loaded;
}

void unloadLanguageFile() {
  TranslationTable& table = getTranslationTable();
  // The dictionary goes before the cache is emptied: the other way round, a lookup between the two
  // steps could store an old text that then stays.
  table.setDictionary(nullptr);
  table.clear();
}

}  // namespace zet::core
