// Language dictionaries: the parsed form of a ".lng" file, which holds
// English source texts and their translations as bracketed pairs:
//
//   [Open@@menu]
//   [Ouvrir]
//
// The file is UTF-16LE text. Nothing before the first '[' matters; a text
// lies on one line (a line break in it is written as \r and \n); brackets
// nest inside a text; a source may end in a context suffix "@@word" that
// tells apart equal English texts used in different places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/fs/mapped_file.h"
#include "core/heap.h"
#include "os/cstring.h"

namespace zet::core {

// One pair; both texts point into the dictionary's file contents.
struct LngEntry {
  const char16_t* source = nullptr;
  uint16_t sourceLength = 0;
  const char16_t* translationText = nullptr;
  uint16_t translationLength = 0;

  CString translation() const;
};

// The entries live on the program's own heap, as the dictionary does.
using LngEntryList = std::vector<LngEntry, HeapAllocator<LngEntry>>;

// A null pointer or a length below 1 gives the empty text.
CString textFromBuffer(const char16_t* text, int length);
CString textFromRange(const char16_t* begin, const char16_t* end);

// The text without a final context suffix ("Open@@menu" gives "Open").
CString stripKeyContext(const CString& text);

// The one order of sorting and searching: characters over the shorter
// length, and when they agree the LONGER key orders first.
int compareLngKeys(const char16_t* first, int firstLength, const char16_t* second, int secondLength);

// Reads the pairs of the text [begin, end) and appends those with a
// non-empty source; never reads outside the range. The first malformed line
// is reported (see reportLngError) and ends the parse; the pairs before it
// stay; the 1-based line of the error goes to `errorLine` when given (0
// without an error). Returns the number of pairs appended.
std::size_t parseLngEntries(const char16_t* begin, const char16_t* end, LngEntryList& entries,
                            int* errorLine = nullptr);

class LngDictionary {
 public:
  // Marking flags, for checking a translation: texts without an entry are
  // shown as "!text!", entries with an empty translation as "~text~".
  static constexpr uint32_t kMarkMissing = 0x1;
  static constexpr uint32_t kMarkEmptyTranslation = 0x2;

  LngDictionary(const CString& path, uint32_t markingFlags);
  ~LngDictionary();
  LngDictionary(const LngDictionary&) = delete;
  LngDictionary& operator=(const LngDictionary&) = delete;

  // True when the file was read and held at least one pair. The same path
  // again does nothing and gives true; a file that cannot be read leaves the
  // path empty, so that a later call tries again.
  bool load(const CString& path);
  // Parses the mapped file into the sorted entries; their number.
  int parse();
  // The translation of an English key; see the source for the fall-backs.
  CString lookup(const char16_t* key) const;

  bool isLoaded() const { return loaded_; }
  const CString& getPath() const { return path_; }
  // The line of the file's first malformed text; 0 when it had none.
  int errorLine() const { return errorLine_; }

 private:
  LngEntryList entries_;
  // The entries point into its view, so it stays mapped while they live.
  MappedFile file_;
  CString path_;
  bool loaded_ = false;
  int errorLine_ = 0;
  uint32_t markingFlags_;
};

}  // namespace zet::core
