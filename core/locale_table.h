// Languages: the built-in table of locales that links culture names ("de-DE"),
// the numeric language ids of the device's settings and the English and
// native names the language pages show; the customer's own language outside
// it; and the natural order of names in which digit runs compare by value.
#pragma once

#include <cstdint>

#include "os/cstring.h"

namespace zet::core {

struct LocaleEntry {
  const char16_t* cultureName;
  uint16_t languageId;
  const char16_t* englishName;
  const char16_t* regionName;
  const char16_t* nativeName;
};

constexpr int kLocaleCount = 145;

// The customer's own language, not in the table.
constexpr uint16_t kCustomLanguageId = 972;

// Null for an index outside the table.
const LocaleEntry* getLocaleEntry(int index);
// Row indexes, -1 when not found. The traditional-sort Spanish id 1034 is
// found as 3082; culture names compare without regard to case.
int findLocaleByLcid(uint16_t id);
int findLocaleByName(const char16_t* cultureName);

bool localeNameToLcid(const char16_t* cultureName, uint16_t& id);
bool lcidToLocaleName(uint16_t id, CString& cultureName);

// As the two above, and the custom language's code "custm".
bool languageCodeToId(const char16_t* code, uint16_t& id);
bool languageIdToCode(uint16_t id, CString& code);
bool languageIdToDisplayName(uint16_t id, CString& text);
bool languageIdToNativeName(uint16_t id, CString& text);

// Natural order of two counted texts: digit runs compare by value ("file2"
// before "file10"), case is ignored, and punctuation sorts before digits and
// letters (apostrophe and minus between them). Negative, 0 or positive.
int compareLogical(int firstLength, const char16_t* first, int secondLength, const char16_t* second);

bool isAsciiDigit(char16_t unit);
bool isNamePunctuation(char16_t unit);

}  // namespace zet::core
