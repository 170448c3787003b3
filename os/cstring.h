// CString: the wide string type of every interface. A value of UTF-16 code
// units; lengths and indices count units, as on the device.
//
// Narrow text is never converted implicitly: the core library's conversion
// functions (core/text_traits.h) name the code page.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

#include "os/text_format.h"

class CString {
 public:
  CString() = default;
  CString(const char16_t* text);  // NOLINT: null gives an empty text
  CString(const char16_t* text, int length);
  CString(std::u16string text) : text_(std::move(text)) {}  // NOLINT
  CString(std::u16string_view text) : text_(text) {}        // NOLINT
  CString(char16_t unit, int repeat);

  // Size and access.
  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }
  char16_t GetAt(int index) const { return text_.at(static_cast<std::size_t>(index)); }
  char16_t operator[](int index) const { return GetAt(index); }
  void SetAt(int index, char16_t unit) { text_.at(static_cast<std::size_t>(index)) = unit; }
  const char16_t* c_str() const { return text_.c_str(); }
  operator const char16_t*() const { return text_.c_str(); }  // NOLINT
  const std::u16string& str() const { return text_; }
  std::u16string_view view() const { return text_; }

  // Parts. Counts and indices outside the text are clamped, never an error.
  CString Left(int count) const;
  CString Right(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString SpanIncluding(const char16_t* set) const;
  CString SpanExcluding(const char16_t* set) const;
  // Next token after skipping delimiters; start becomes -1 at the end.
  CString Tokenize(const char16_t* delimiters, int& start) const;

  // Search; -1 when not found.
  int Find(char16_t unit, int start = 0) const;
  int Find(const char16_t* sub, int start = 0) const;
  int ReverseFind(char16_t unit) const;
  int FindOneOf(const char16_t* set) const;

  // Comparison: <0, 0, >0.
  int Compare(const char16_t* other) const;
  int CompareNoCase(const char16_t* other) const;

  // Changes in place.
  CString& MakeLower();
  CString& MakeUpper();
  CString& MakeReverse();
  CString& Trim();
  CString& TrimLeft();
  CString& TrimRight();
  CString& Trim(char16_t unit);
  CString& TrimLeft(char16_t unit);
  CString& TrimRight(char16_t unit);
  CString& Trim(const char16_t* set);
  CString& TrimLeft(const char16_t* set);
  CString& TrimRight(const char16_t* set);
  int Replace(char16_t oldUnit, char16_t newUnit);
  int Replace(const char16_t* oldText, const char16_t* newText);
  int Remove(char16_t unit);
  int Insert(int index, char16_t unit);
  int Insert(int index, const char16_t* text);
  int Delete(int index, int count = 1);
  void Truncate(int length);
  void Append(const char16_t* text, int length);
  void AppendChar(char16_t unit) { text_.push_back(unit); }

  // Direct buffer access: GetBuffer(n) gives room for at least n units plus
  // a terminator; ReleaseBuffer(n) sets the length (-1: up to the first NUL).
  char16_t* GetBuffer(int minLength);
  char16_t* GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);

  // printf-style formatting with the device's conventions: %s is wide text,
  // %S narrow UTF-8 text, %c a wide character, %I64d a 64-bit number.
  // Arguments are taken by type, so a mismatch never reads garbage.
  template <class... Args>
  void Format(const char16_t* format, const Args&... args) {
    const zet::os::FormatArg list[] = {zet::os::FormatArg(args)..., zet::os::FormatArg()};
    text_ = zet::os::formatArgs(format, list, sizeof...(Args));
  }
  template <class... Args>
  void AppendFormat(const char16_t* format, const Args&... args) {
    const zet::os::FormatArg list[] = {zet::os::FormatArg(args)..., zet::os::FormatArg()};
    text_ += zet::os::formatArgs(format, list, sizeof...(Args));
  }
  // The same from a C argument list (%s reads a const char16_t*).
  void FormatV(const char16_t* format, va_list args);

  template <class... Args>
  static CString Formatted(const char16_t* format, const Args&... args) {
    CString result;
    result.Format(format, args...);
    return result;
  }

  CString& operator+=(const CString& other) {
    text_ += other.text_;
    return *this;
  }
  CString& operator+=(const char16_t* text);
  CString& operator+=(char16_t unit) {
    text_.push_back(unit);
    return *this;
  }

 private:
  std::u16string text_;
};

CString operator+(const CString& first, const CString& second);
CString operator+(const CString& first, const char16_t* second);
CString operator+(const char16_t* first, const CString& second);
CString operator+(const CString& first, char16_t second);
CString operator+(char16_t first, const CString& second);

inline bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
inline bool operator==(const CString& a, const char16_t* b) { return a.Compare(b) == 0; }
inline bool operator==(const char16_t* a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, const char16_t* b) { return !(a == b); }
inline bool operator!=(const char16_t* a, const CString& b) { return !(a == b); }
inline bool operator<(const CString& a, const CString& b) { return a.str() < b.str(); }
inline bool operator>(const CString& a, const CString& b) { return b < a; }
inline bool operator<=(const CString& a, const CString& b) { return !(b < a); }
inline bool operator>=(const CString& a, const CString& b) { return !(a < b); }

namespace std {
template <>
struct hash<CString> {
  std::size_t operator()(const CString& text) const { return std::hash<std::u16string>()(text.str()); }
};
}  // namespace std

// Readable output of a text in test failures (as UTF-8; other units as \uXXXX).
void PrintTo(const CString& text, std::ostream* out);
