/*
 * Converts numbers to and from text, splits and joins texts, and checks typed text against sets of
 * forbidden characters. The functions keep no state between calls: tokenize leaves its place in
 * the caller's position, and TextList carries the running length that joinTexts uses.
 */
#include "core/text_utils.h"

#include <cfloat>

#include "os/wide_text.h"

namespace zet::core {
namespace {

// All five sets hold tab, CR and LF, so no kind accepts a line break.
const char16_t kSetA[] = u",?%*@#$%^&'\"\\/|~;[]{}()<>`\t\r\n=?";
const char16_t kSetB[] = u",|{}\t\r\n";
const char16_t kSetDefault[] = u"!,?%*@#$%^&'\"\\/|~;[]{}<>`\t\r\n+=";
const char16_t kSetPath[] = u"<>\"?*|\t\r\n";
const char16_t kSetFileName[] = u":\\/<>\"?*|\t\r\n";

const char16_t* setOfKind(unsigned kind) {
  switch (kind) {
    case 1:
      return kSetA;
    case 17:
      return kSetFileName;
    case 18:
      return kSetPath;
    case 13:
    case 20:
    case 24:
      return kSetDefault;
    default:
      // Kind 5 gives kSetB; 0 and anything from 28 up give kSetDefault.
      return (kind >= 2 && kind <= 27) ? kSetB : kSetDefault;
  }
}

bool isDelimiter(char16_t unit, const char16_t* delimiters) {
  for (const char16_t* d = delimiters; *d; ++d)
    if (*d == unit) return true;
  return false;
}

}  // namespace

CString intToText(int value) { return CString::Formatted(u"%d", value); }
CString uintToText(unsigned int value) { return CString::Formatted(u"%u", value); }
CString int64ToText(int64_t value) { return CString::Formatted(u"%I64d", value); }

CString formatDouble(double value) {
  if (value == DBL_MAX) return CString();
  CString text = CString::Formatted(u"%.12lf", value);
  int length = text.GetLength();
  // The format gives twelve decimals, so the point stops the count before any zero of the whole
  // part: 2.5 loses 11 zeros, while 100 loses 12 and then the point.
  int zeros = 0;
  while (zeros < length - 1 && text[length - 1 - zeros] == u'0') ++zeros;
  if (text[length - 1 - zeros] == u'.') ++zeros;
  text.Truncate(length - zeros);
  return text;
}

int commaToDecimalPoint(CString& text) {
  // Only the first comma changes, so "1,234,5" becomes "1.234,5", which textToDouble then refuses.
  int comma = text.Find(u',');
  if (comma >= 0) text.SetAt(comma, u'.');
  return comma;
}

bool textToDouble(const CString& text, double& value, bool limitDigits) {
  CString copy(text);
  copy.TrimRight();
  if (copy.IsEmpty()) {
    value = 0;
    return false;
  }
  commaToDecimalPoint(copy);
  if (limitDigits) {
    int point = copy.Find(u'.');
    int significant = copy.FindOneOf(u"123456789");
    int exponent = copy.FindOneOf(u"eE");
    if (point < 0) point = exponent >= 0 ? exponent : copy.GetLength();
    if (significant >= 0 && (exponent < 0 || significant < exponent)) {
      int64_t power = exponent >= 0 ? os::parseLong(copy.c_str() + exponent + 1) : 0;
      // The number of digits before the point, moved by the exponent.
      if (power - significant + point > 16) return false;
    }
  }
  const char16_t* end = nullptr;
  double parsed = os::parseDouble(copy.c_str(), &end);
  // Something must have been parsed and nothing may be left over, so "12abc" fails; hence the trim
  // at the start.
  if (end != copy.c_str() && *end == 0) {
    value = parsed;
    return true;
  }
  value = 0;
  return false;
}

bool tokenize(const CString& text, CString& token, const char16_t* delimiters, int& position,
              bool keepEmpty) {
  // Start with position 0 and call until false, which leaves -1. The token must not be the same
  // object as the text, since it is cleared first. "a,,b" gives an empty middle token only with
  // keepEmpty; a trailing delimiter gives none either way.
  token.Empty();
  if (position < 0) return false;
  int length = text.GetLength();
  if (!delimiters || !*delimiters) {
    if (position < length) {
      token = text.Mid(position);
      position = length;
      return true;
    }
    position = -1;
    return false;
  }
  int start = position;
  if (!keepEmpty)
    while (start < length && isDelimiter(text[start], delimiters)) ++start;
  if (start >= length) {
    position = -1;
    return false;
  }
  int end = start;
  while (end < length && !isDelimiter(text[end], delimiters)) ++end;
  token = text.Mid(start, end - start);
  position = end < length ? end + 1 : length;
  return true;
}

CString forbiddenCharacters(unsigned kind) { return CString(setOfKind(kind)); }

bool isAcceptableText(const CString& text, int maxLength, unsigned kind) {
  CString trimmed(text);
  // Only spaces are trimmed, and only in the copy, so the caller's text may be longer than
  // maxLength.
  trimmed.Trim(u' ');
  return !trimmed.IsEmpty() && trimmed.GetLength() <= maxLength && trimmed.FindOneOf(setOfKind(kind)) < 0;
}

bool isPathSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

void TextList::append(const CString& text) {
  texts_.push_back(text);
  // Kept in step with texts_ so that joinTexts can reserve once.
  totalLength_ += static_cast<uint32_t>(text.GetLength());
}

CString joinTexts(const TextList& list) {
  if (list.texts().empty()) return CString();
  if (list.texts().size() == 1) return list.texts().front();
  std::u16string joined;
  joined.reserve(list.totalLength());
  for (const CString& text : list.texts()) joined += text.str();
  return CString(std::move(joined));
}

}  // namespace zet::core
