/*
 * Implements the wide string's searching, cutting, trimming, replacing and buffer access on top of
 * one std::u16string. The methods that return parts build new strings and leave the text alone,
 * while the changing ones edit it in place and return either the string itself, for chaining, or a
 * count or length. Positions are brought into range or rejected before they reach the standard
 * string, whose own functions throw on a start past the end. Work is done per UTF-16 unit; just
 * the test printer at the end joins surrogate pairs.
 */
#include "os/cstring.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "os/wide_text.h"

namespace {

using zet::os::textLength;

// Gives a position from 0 to size inclusive: for size 5, -2 becomes 0 and 9 becomes 5. The
// negative test must come first, as the cast would turn -2 into a huge number.
std::size_t clampIndex(int index, std::size_t size) {
  if (index < 0) return 0;
  return std::min(static_cast<std::size_t>(index), size);
}

// A null set holds nothing, so SpanIncluding(nullptr) gives an empty text and
// SpanExcluding(nullptr) the whole one.
bool inSet(char16_t unit, const char16_t* set) {
  if (!set) return false;
  for (; *set; ++set)
    if (*set == unit) return true;
  return false;
}

}  // namespace

CString::CString(const char16_t* text) {
  if (text) text_.assign(text);
}

// Takes exactly length units, NULs among them included, so the caller must have that many
// readable.
CString::CString(const char16_t* text, int length) {
  if (text && length > 0) text_.assign(text, static_cast<std::size_t>(length));
}

CString::CString(char16_t unit, int repeat) {
  if (repeat > 0) text_.assign(static_cast<std::size_t>(repeat), unit);
}

CString CString::Left(int count) const { return CString(text_.substr(0, clampIndex(count, text_.size()))); }

CString CString::Right(int count) const {
  std::size_t n = clampIndex(count, text_.size());
  return CString(text_.substr(text_.size() - n));
}

CString CString::Mid(int first) const { return CString(text_.substr(clampIndex(first, text_.size()))); }

CString CString::Mid(int first, int count) const {
  std::size_t start = clampIndex(first, text_.size());
  // The count is limited by what remains after start: Mid(3, 10) on 5 units starts at 3 and takes
  // 2.
  return CString(text_.substr(start, clampIndex(count, text_.size() - start)));
}

CString CString::SpanIncluding(const char16_t* set) const {
  std::size_t n = 0;
  while (n < text_.size() && inSet(text_[n], set)) ++n;
  return CString(text_.substr(0, n));
}

CString CString::SpanExcluding(const char16_t* set) const {
  std::size_t n = 0;
  while (n < text_.size() && !inSet(text_[n], set)) ++n;
  return CString(text_.substr(0, n));
}

// The caller passes the same start variable to each call and stops when it turns -1. On "a,b" with
// "," and start 0, the calls give "a" (start 2), "b" (start 3), then an empty text with start -1.
// Runs of delimiters are skipped together, so no empty token comes out between them.
CString CString::Tokenize(const char16_t* delimiters, int& start) const {
  if (start < 0 || static_cast<std::size_t>(start) >= text_.size()) {
    start = -1;
    return CString();
  }
  // Without delimiters the rest is one token; start at the length makes the next call report the
  // end.
  if (!delimiters || !*delimiters) {
    CString rest = Mid(start);
    start = GetLength();
    return rest;
  }
  std::size_t first = static_cast<std::size_t>(start);
  while (first < text_.size() && inSet(text_[first], delimiters)) ++first;
  if (first >= text_.size()) {
    start = -1;
    return CString();
  }
  std::size_t last = first;
  while (last < text_.size() && !inSet(text_[last], delimiters)) ++last;
  // Steps over the one delimiter that ended the token; the minimum keeps start within the length
  // when the token ran to the end.
  start = static_cast<int>(std::min(last + 1, text_.size()));
  return CString(text_.substr(first, last - first));
}

int CString::Find(char16_t unit, int start) const {
  if (start < 0 || static_cast<std::size_t>(start) >= text_.size()) return -1;
  std::size_t found = text_.find(unit, static_cast<std::size_t>(start));
  return found == std::u16string::npos ? -1 : static_cast<int>(found);
}

int CString::Find(const char16_t* sub, int start) const {
  // Unlike the search for a unit, a start equal to the length is allowed: an empty sub is found
  // there, so Find(u"", 3) on "abc" gives 3.
  if (!sub || start < 0 || static_cast<std::size_t>(start) > text_.size()) return -1;
  std::size_t found = text_.find(sub, static_cast<std::size_t>(start));
  return found == std::u16string::npos ? -1 : static_cast<int>(found);
}

int CString::ReverseFind(char16_t unit) const {
  std::size_t found = text_.rfind(unit);
  return found == std::u16string::npos ? -1 : static_cast<int>(found);
}

int CString::FindOneOf(const char16_t* set) const {
  for (std::size_t i = 0; i < text_.size(); ++i)
    if (inSet(text_[i], set)) return static_cast<int>(i);
  return -1;
}

// No length is passed along, whereas operator== on two CStrings compares both texts in full.
int CString::Compare(const char16_t* other) const { return zet::os::textCompare(text_.c_str(), other); }

int CString::CompareNoCase(const char16_t* other) const { return zet::os::textCompareNoCase(text_.c_str(), other); }

CString& CString::MakeLower() {
  for (char16_t& unit : text_) unit = zet::os::lowerUnit(unit);
  return *this;
}

CString& CString::MakeUpper() {
  for (char16_t& unit : text_) unit = zet::os::upperUnit(unit);
  return *this;
}

CString& CString::MakeReverse() {
  std::reverse(text_.begin(), text_.end());
  return *this;
}

// The right end goes first, so that the erase at the front has fewer units to move.
CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::TrimLeft() {
  std::size_t n = 0;
  while (n < text_.size() && zet::os::isBlankUnit(text_[n])) ++n;
  text_.erase(0, n);
  return *this;
}

CString& CString::TrimRight() {
  while (!text_.empty() && zet::os::isBlankUnit(text_.back())) text_.pop_back();
  return *this;
}

CString& CString::Trim(char16_t unit) { return TrimRight(unit).TrimLeft(unit); }

CString& CString::TrimLeft(char16_t unit) {
  std::size_t n = 0;
  while (n < text_.size() && text_[n] == unit) ++n;
  text_.erase(0, n);
  return *this;
}

CString& CString::TrimRight(char16_t unit) {
  while (!text_.empty() && text_.back() == unit) text_.pop_back();
  return *this;
}

CString& CString::Trim(const char16_t* set) { return TrimRight(set).TrimLeft(set); }

CString& CString::TrimLeft(const char16_t* set) {
  std::size_t n = 0;
  while (n < text_.size() && inSet(text_[n], set)) ++n;
  text_.erase(0, n);
  return *this;
}

CString& CString::TrimRight(const char16_t* set) {
  while (!text_.empty() && inSet(text_.back(), set)) text_.pop_back();
  return *this;
}

int CString::Replace(char16_t oldUnit, char16_t newUnit) {
  int count = 0;
  for (char16_t& unit : text_) {
    if (unit == oldUnit) {
      unit = newUnit;
      ++count;
    }
  }
  return count;
}

// Builds the result apart from text_, so inserted text is not searched again: "a" to "aa" in "aba"
// gives "aabaa" and a count of 2. As text_ stays unchanged until the swap, both arguments may
// point into it.
int CString::Replace(const char16_t* oldText, const char16_t* newText) {
  std::size_t oldLength = textLength(oldText);
  // An empty oldText would match at the same place forever, since from would not advance.
  if (oldLength == 0) return 0;
  std::u16string replacement = newText ? newText : u"";
  std::u16string result;
  int count = 0;
  std::size_t from = 0;
  for (std::size_t found; (found = text_.find(oldText, from, oldLength)) != std::u16string::npos;) {
    result.append(text_, from, found - from);
    result += replacement;
    from = found + oldLength;
    ++count;
  }
  if (count == 0) return 0;
  // The tail after the last match; from may equal the length, which appends nothing.
  result.append(text_, from, std::u16string::npos);
  text_.swap(result);
  return count;
}

int CString::Remove(char16_t unit) {
  std::size_t before = text_.size();
  // std::remove only moves the kept units forward; the erase cuts the leftover end, and the size
  // difference is the count.
  text_.erase(std::remove(text_.begin(), text_.end(), unit), text_.end());
  return static_cast<int>(before - text_.size());
}

int CString::Insert(int index, char16_t unit) {
  text_.insert(clampIndex(index, text_.size()), 1, unit);
  return GetLength();
}

int CString::Insert(int index, const char16_t* text) {
  if (text) text_.insert(clampIndex(index, text_.size()), text);
  return GetLength();
}

int CString::Delete(int index, int count) {
  // The index is not clamped here, unlike in Insert: one outside the text deletes nothing. A count
  // beyond the end is cut by erase, so Delete(3, 10) on 5 units leaves 3.
  if (count > 0 && index >= 0 && static_cast<std::size_t>(index) < text_.size())
    text_.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
  return GetLength();
}

void CString::Truncate(int length) {
  if (length >= 0 && static_cast<std::size_t>(length) < text_.size()) text_.resize(static_cast<std::size_t>(length));
}

void CString::Append(const char16_t* text, int length) {
  if (text && length > 0) text_.append(text, static_cast<std::size_t>(length));
}

// Never shortens the text. Until ReleaseBuffer the padding NULs count in GetLength, and the
// pointer holds only until a call that may reallocate or change the text.
char16_t* CString::GetBuffer(int minLength) {
  // Room for minLength units; the length is set again by ReleaseBuffer.
  if (minLength > 0 && static_cast<std::size_t>(minLength) > text_.size())
    text_.resize(static_cast<std::size_t>(minLength), u'\0');
  return &text_[0];
}

// Sets the length exactly, cutting a longer text and padding a shorter one with NULs; zero or less
// empties it.
char16_t* CString::GetBufferSetLength(int length) {
  text_.resize(length > 0 ? static_cast<std::size_t>(length) : 0, u'\0');
  return &text_[0];
}

void CString::ReleaseBuffer(int newLength) {
  // After GetBuffer(10) and writing "abc" with its NUL, the size is 10 and -1 brings it down to 3.
  // The minimum below means that a larger newLength cannot lengthen the text.
  std::size_t length = newLength < 0 ? textLength(text_.c_str()) : static_cast<std::size_t>(newLength);
  text_.resize(std::min(length, text_.size()));
}

void CString::FormatV(const char16_t* format, va_list args) { text_ = zet::os::formatVarArgs(format, args); }

CString& CString::operator+=(const char16_t* text) {
  // Null adds nothing, which the operator+ overloads taking a pointer as second operand rely on.
  if (text) text_ += text;
  return *this;
}

CString operator+(const CString& first, const CString& second) { return CString(first.str() + second.str()); }

CString operator+(const CString& first, const char16_t* second) {
  CString result(first);
  result += second;
  return result;
}

CString operator+(const char16_t* first, const CString& second) {
  CString result(first);
  result += second;
  return result;
}

CString operator+(const CString& first, char16_t second) {
  CString result(first);
  result += second;
  return result;
}

CString operator+(char16_t first, const CString& second) {
  // The repeat constructor with a count of 1 makes the one-unit text to append to.
  CString result(first, 1);
  result += second;
  return result;
}

void PrintTo(const CString& text, std::ostream* out) {
  *out << '"';
  for (std::size_t i = 0; i < text.str().size(); ++i) {
    char32_t cp = text.str()[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.str().size() && text.str()[i + 1] >= 0xDC00 &&
        text.str()[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text.str()[++i] - 0xDC00);
    }
    if (cp >= 0x20 && cp < 0x7F && cp != '\\' && cp != '"') {
      *out << static_cast<char>(cp);
    } else {
      // The longest form, \U with eight digits, takes 10 characters and a terminator.
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, cp > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(cp));
      *out << buffer;
    }
  }
  *out << '"';
}
