// Translating user texts. Every text the user sees is written in the code as
// an English key and passed through translate() just before it is shown. The
// current language dictionary answers; a small process-wide cache keeps the
// answers so that a text asked for again is not searched again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/heap.h"
#include "os/cstring.h"

namespace zet::core {

class LngDictionary;

// The translation of an English key (narrow keys are UTF-8). Never fails: a
// key without a translation comes back without its context suffix
// ("Cancel@@button" gives "Cancel"), an empty key gives an empty text.
CString translate(const char* key);
CString translateWideKey(const char16_t* key);

// The translation of the key with its placeholder "{1}" filled by the
// argument.
void translateText(CString& out, const char* key, const char16_t* argument);

// Makes the dictionary of the path current (the option is its marking flags)
// and empties the cache; the dictionary is current even when it failed to
// load, and the result says whether it loaded.
bool loadLanguageFile(const CString& path, uint32_t option);
// Drops the current dictionary and empties the cache.
void unloadLanguageFile();

// The cache: at most 64 texts keyed by the UTF-8 form of their key. The
// oldest stored text goes first; a hit does not make a text younger.
class TranslationTable {
 public:
  static constexpr std::size_t kCapacity = 64;

  bool find(const std::string& key, CString& text) const;
  void insert(const std::string& key, const CString& text);
  void clear();
  // The dictionary's answer for the key (or the key less its context
  // suffix without a dictionary), stored under the narrow key. Either key
  // empty gives an empty text and stores nothing.
  CString lookupAndCache(const char16_t* wideKey, const std::string& narrowKey);
  // The same without storing.
  CString lookup(const char16_t* wideKey) const;

  std::shared_ptr<LngDictionary> getDictionary() const;
  void setDictionary(std::shared_ptr<LngDictionary> dictionary);

 private:
  mutable std::recursive_mutex lock_;
  // The cache lives for the whole run: its entries come from the program's heap.
  std::unordered_map<std::string, CString, std::hash<std::string>, std::equal_to<std::string>,
                     HeapAllocator<std::pair<const std::string, CString>>>
      texts_;
  std::list<std::string, HeapAllocator<std::string>> keys_;  // newest first
  // Held by a counted pointer, so that a lookup on another thread keeps the
  // dictionary it started with alive while the language is switched.
  std::shared_ptr<LngDictionary> dictionary_;
};

// The process-wide table. It is never destroyed, so that texts translated
// while other static objects are destroyed at exit still work.
TranslationTable& getTranslationTable();

}  // namespace zet::core
