/*
 * Translates texts by a file of bracketed pairs, a source text on one line and its translation on
 * a later one. Loading maps the file, collects the pairs as entries that point straight into the
 * mapping, and sorts them by source. A lookup escapes the key's line breaks as the file does,
 * finds the entry by binary search, and turns the escapes back into line breaks in the result. The
 * entries hold no text of their own, so they are good only while the mapping they were parsed from
 * stays in place.
 */
#include "core/lng_dictionary.h"

#include <algorithm>
#include <limits>

#include "core/fs/file_operations.h"
#include "core/log.h"
#include "core/message_hooks.h"

namespace zet::core {
namespace {

constexpr std::size_t kReservedEntries = 16384;
constexpr std::size_t kMaxTextLength = std::numeric_limits<uint16_t>::max();

constexpr char16_t kNoMatchingBracket[] = u"No matching ']' in lng file.\nError at line:\n";
constexpr char16_t kMissedNewLine[] = u"Missed new line in lng file: [xxx] [yyy]\nError at line:\n";
// Entry lengths are 16-bit; a longer text cannot be held.
constexpr char16_t kTextTooLong[] = u"Text too long in lng file.\nError at line:\n";

bool isLineBreak(char16_t unit) { return unit == u'\r' || unit == u'\n'; }

// The message is the error followed by the offending text, from just after
// its opening bracket up to where the error was found. The user sees it as
// an error message.
void reportLngError(const char16_t* error, const char16_t* textStart, const char16_t* errorPoint) {
  CString message = CString(error) + textFromRange(textStart, errorPoint);
  logWide(u"%s", message);
  getMessageNotifier()->showTitledError(u"TRANSLATION ERROR", message);
}

int lineNumberAt(const char16_t* begin, const char16_t* position) {
  return 1 + static_cast<int>(std::count(begin, position, u'\n'));
}

// One bracketed text as a view into the parsed buffer, without its outer brackets.
struct LngText {
  const char16_t* start = nullptr;
  std::size_t length = 0;
  // The line-break character after the text's line (the LF of a CR LF
  // pair), or null when the text ends the file.
  const char16_t* lineEnd = nullptr;
};

// kNone means no opening bracket was left, which ends the parse quietly; kError means the error
// has already been reported to the user.
enum class LngRead { kText, kNone, kError };

LngRead parseLngText(const char16_t* position, const char16_t* end, LngText& text) {
  // Whatever precedes the bracket is skipped, line breaks included, so blank lines, remarks and a
  // byte order mark need no handling of their own.
  const char16_t* open = std::find(position, end, u'[');
  if (open == end) return LngRead::kNone;
  const char16_t* start = open + 1;
  const char16_t* p = start;
  // Counting the depth lets a text hold balanced brackets: "[a[b]c]" gives "a[b]c". A line break
  // stops the scan at any depth, as a text may not span lines.
  for (int depth = 1; p < end; ++p) {
    if (isLineBreak(*p)) break;
    if (*p == u'[') ++depth;
    if (*p == u']' && --depth == 0) break;
  }
  if (p == end || *p != u']') {
    reportLngError(kNoMatchingBracket, start, p);
    return LngRead::kError;
  }
  if (static_cast<std::size_t>(p - start) > kMaxTextLength) {
    // The text is longer than 65535 units here, so its first 80 are sure to exist and keep the
    // message short.
    reportLngError(kTextTooLong, start, start + 80);
    return LngRead::kError;
  }
  text.start = start;
  text.length = static_cast<std::size_t>(p - start);

  const char16_t* lineEnd = p + 1;
  const char16_t* strayBracket = nullptr;
  // Other characters after the closing bracket are ignored, but a second opening bracket means two
  // texts share a line. Going on would pair the texts wrongly from there.
  for (; lineEnd < end && !isLineBreak(*lineEnd); ++lineEnd)
    if (*lineEnd == u'[' && !strayBracket) strayBracket = lineEnd;
  if (strayBracket) {
    reportLngError(kMissedNewLine, start, strayBracket);
    return LngRead::kError;
  }
  // Steps onto the LF of a CR LF pair, so that the unit after lineEnd is the start of the next
  // line whichever line break the file uses.
  if (lineEnd < end && *lineEnd == u'\r' && lineEnd + 1 < end && lineEnd[1] == u'\n') ++lineEnd;
  text.lineEnd = lineEnd < end ? lineEnd : nullptr;
  return LngRead::kText;
}

// Lets lookup return a lone digit or sign without the missing-translation marks.
bool isMarkableUnchanged(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return true;
  return std::u16string_view(u"'\"- _$%^&*,.\\/:;?!\u00B0").find(unit) != std::u16string_view::npos;
}

// Both the sort in parse and the search in lookup use this order; a search by any other would miss
// entries.
bool orderedBefore(const LngEntry& first, const LngEntry& second) {
  return compareLngKeys(first.source, first.sourceLength, second.source, second.sourceLength) < 0;
}

}  // namespace

// The text in the mapping is followed by its bracket and not by a null, so the length has to go
// with the pointer.
CString LngEntry::translation() const { return textFromBuffer(translationText, translationLength); }

CString textFromBuffer(const char16_t* text, int length) {
  if (!text || length < 1) return CString();
  return CString(text, length);
}

CString textFromRange(const char16_t* begin, const char16_t* end) {
  if (!begin || end <= begin) return CString();
  return textFromBuffer(begin, static_cast<int>(end - begin));
}

// Cuts at the last "@@", which sets off a note telling equal texts apart: "Open@@menu" gives
// "Open". The last "@" must be the second of the pair, so "a@@b@c" stays whole.
CString stripKeyContext(const CString& text) {
  int last = text.ReverseFind(u'@');
  if (last > 0 && text[last - 1] == u'@') return text.Left(last - 1);
  return text;
}

int compareLngKeys(const char16_t* first, int firstLength, const char16_t* second, int secondLength) {
  int common = std::min(firstLength, secondLength);
  for (int i = 0; i < common; ++i)
    if (first[i] != second[i]) return first[i] < second[i] ? -1 : 1;
  // When one key begins the other, the longer sorts first: for "ab" and "abc" this is 3 - 2 = 1,
  // which puts "abc" ahead.
  return secondLength - firstLength;
}

std::size_t parseLngEntries(const char16_t* begin, const char16_t* end, LngEntryList& entries, int* errorLine) {
  std::size_t added = 0;
  if (errorLine) *errorLine = 0;
  const char16_t* position = begin;
  while (position && position < end) {
    LngText source;
    LngRead read = parseLngText(position, end, source);
    // A source text that ends the file can have no translation; it is dropped without an error.
    if (read == LngRead::kText && !source.lineEnd) break;
    LngText translation;
    if (read == LngRead::kText) {
      position = source.lineEnd + 1;
      read = parseLngText(position, end, translation);
    }
    if (read == LngRead::kError && errorLine) *errorLine = lineNumberAt(begin, std::find(position, end, u'['));
    if (read != LngRead::kText) break;
    // A pair with an empty source is left out, but its translation has been read by now, so the
    // next pair starts in step. The casts lose nothing, as parseLngText refuses lengths beyond 16
    // bits.
    if (source.length > 0) {
      entries.push_back({source.start, static_cast<uint16_t>(source.length), translation.start,
                         static_cast<uint16_t>(translation.length)});
      ++added;
    }
    position = translation.lineEnd ? translation.lineEnd + 1 : nullptr;
  }
  return added;
}

LngDictionary::LngDictionary(const CString& path, uint32_t markingFlags) : markingFlags_(markingFlags) {
  load(path);
}

LngDictionary::~LngDictionary() = default;

bool LngDictionary::load(const CString& path) {
  if (!path_.IsEmpty() && path_ == path) return true;
  // The old entries point into the old mapping, so they go before file_ is mapped anew. The path
  // stays empty if mapping fails, and a later call with the same path then tries again.
  entries_.clear();
  loaded_ = false;
  errorLine_ = 0;
  path_.Empty();
  if (!mapFileReadOnly(file_, path)) return false;
  loaded_ = parse() > 0;
  path_ = path;
  return loaded_;
}

int LngDictionary::parse() {
  entries_.clear();
  if (!file_.isValid()) return 0;
  entries_.reserve(kReservedEntries);
  // The file is UTF-16LE, read in place: the view of a mapping is page
  // aligned, and an odd last byte is no character.
  const auto* text = reinterpret_cast<const char16_t*>(file_.data());
  // An error stops the parse but keeps the pairs before it, so a dictionary can be loaded and have
  // an error line as well.
  parseLngEntries(text, text + file_.size() / 2, entries_, &errorLine_);
  // Stable, so that of two entries with the same source the first in the
  // file is the one found.
  std::stable_sort(entries_.begin(), entries_.end(), orderedBefore);
  return static_cast<int>(entries_.size());
}

CString LngDictionary::lookup(const char16_t* key) const {
  if (!key) return CString();
  CString text(key);
  int length = text.GetLength();
  // A text enclosed in "$" is returned as it is, with neither search nor marks.
  if (length > 1 && text[0] == u'$' && text[length - 1] == u'$') return text;

  // The file writes line breaks as the escapes \r and \n.
  text.Replace(u"\r", u"\\r");
  text.Replace(u"\n", u"\\n");

  CString result;
  const LngEntry* match = nullptr;
  // The length check comes before the cast to 16 bits: a key of 65537 units would otherwise be
  // searched as one of length 1.
  if (loaded_ && text.GetLength() <= static_cast<int>(kMaxTextLength)) {
    LngEntry probe{text.c_str(), static_cast<uint16_t>(text.GetLength()), nullptr, 0};
    auto found = std::lower_bound(entries_.begin(), entries_.end(), probe, orderedBefore);
    // lower_bound gives the first entry not ordered before the key, which may be a different text;
    // it is a match only if the key is not ordered before it either.
    if (found != entries_.end() && !orderedBefore(probe, *found)) match = &*found;
  }
  if (match && match->translationLength > 0) {
    result = match->translation();
  } else if (match) {
    // The source is known but its translation is empty, so the key stands in without its context,
    // between "~" when that marking is on. A key not found at all gets "!" below.
    result = stripKeyContext(text);
    if (markingFlags_ & kMarkEmptyTranslation) result = u'~' + result + u'~';
  } else if ((markingFlags_ & kMarkMissing) && text.GetLength() == 1 && isMarkableUnchanged(text[0])) {
    result = text;
  } else {
    result = stripKeyContext(text);
    if (markingFlags_ & kMarkMissing) result = u'!' + result + u'!';
  }
  // Applies to translations and to keys handed back alike, so the escapes made above are undone,
  // and so are any the caller's key already contained.
  result.Replace(u"\\r", u"\r");
  result.Replace(u"\\n", u"\n");
  return result;
}

}  // namespace zet::core
