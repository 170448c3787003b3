/*
 * Measures, compares, case-maps and parses UTF-16 text one 16-bit unit at a time, without
 * depending on the process locale. The comparison without case goes through lowerUnit, which
 * answers ASCII itself and asks a fixed locale object for the rest. parseInteger and parseDouble
 * copy the ASCII part into a narrow string for the C library, while parseLong reads the digits
 * itself. Null texts are accepted by the functions that take a text.
 */
#include "os/wide_text.h"

#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace zet::os {
namespace {

// The device maps case with its Unicode tables whatever the user's settings,
// so we use a fixed UTF-8 locale object rather than the process locale.
locale_t caseLocale() {
  static const locale_t locale = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l ? l : newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return locale;
}

locale_t numberLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Copies the ASCII prefix that a number can be made of into a narrow buffer,
// so that the C library's parsers can read it.
std::string asciiPrefix(const char16_t* text) {
  // One char is written per unit, so an offset into the copy is the same offset into the text. The
  // parsers rely on this to set *end.
  std::string narrow;
  for (const char16_t* p = text; *p && *p < 0x80; ++p) narrow.push_back(static_cast<char>(*p));
  return narrow;
}

}  // namespace

std::size_t textLength(const char16_t* text) {
  if (!text) return 0;
  const char16_t* p = text;
  while (*p) ++p;
  return static_cast<std::size_t>(p - text);
}

int textCompare(const char16_t* first, const char16_t* second) {
  static const char16_t empty[1] = {0};
  if (!first) first = empty;
  if (!second) second = empty;
  while (*first && *first == *second) {
    ++first;
    ++second;
  }
  // The order is that of the unit values, so a surrogate sorts before a unit such as 0xE000. A
  // text sorts after its own prefix, because the prefix gives the terminating 0 here.
  return static_cast<int>(*first) - static_cast<int>(*second);
}

int textCompareNoCase(const char16_t* first, const char16_t* second) {
  static const char16_t empty[1] = {0};
  if (!first) first = empty;
  if (!second) second = empty;
  while (true) {
    int diff = static_cast<int>(lowerUnit(*first)) - static_cast<int>(lowerUnit(*second));
    if (diff != 0 || !*first) return diff;
    ++first;
    ++second;
  }
}

char16_t lowerUnit(char16_t unit) {
  if (unit < 0x80) return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
  if (isSurrogate(unit)) return unit;
  wint_t lowered = towlower_l(unit, caseLocale());
  // A result that does not fit into 16 bits is dropped in favour of the unit itself.
  return lowered <= 0xFFFF ? static_cast<char16_t>(lowered) : unit;
}

char16_t upperUnit(char16_t unit) {
  if (unit < 0x80) return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - 32) : unit;
  if (isSurrogate(unit)) return unit;
  wint_t raised = towupper_l(unit, caseLocale());
  return raised <= 0xFFFF ? static_cast<char16_t>(raised) : unit;
}

bool isBlankUnit(char16_t unit) {
  // The range covers 9 to 13: tab, line feed, vertical tab, form feed and carriage return. A
  // no-break space is not a blank.
  return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
}

int32_t parseLong(const char16_t* text) {
  if (!text) return 0;
  while (isBlankUnit(*text)) ++text;
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  int64_t value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    value = value * 10 + (*text - u'0');
    // Capping after each digit keeps a long run of digits from overflowing 64 bits. The cap is
    // 2147483648, one above INT32_MAX, so that "-2147483648" comes out exact, while the same
    // digits without the sign are clamped to 2147483647 below.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

int64_t parseInteger(const char16_t* text, const char16_t** end, int base) {
  if (end) *end = text;
  if (!text) return 0;
  std::string narrow = asciiPrefix(text);
  char* stop = nullptr;
  // Cleared so that ERANGE found after the call can come from this conversion and not from an
  // earlier one.
  errno = 0;
  long long value = strtoll_l(narrow.c_str(), &stop, base, numberLocale());
  if (end) *end = text + (stop - narrow.c_str());
  return value;
}

double parseDouble(const char16_t* text, const char16_t** end) {
  if (end) *end = text;
  if (!text) return 0;
  std::string narrow = asciiPrefix(text);
  char* stop = nullptr;
  double value = strtod_l(narrow.c_str(), &stop, numberLocale());
  if (end) *end = text + (stop - narrow.c_str());
  return value;
}

}  // namespace zet::os
