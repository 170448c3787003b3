// The printf-style formatter behind CString::Format and the wide log.
//
// Conversions follow the device's wide printf: %s and %ls/%ws take wide
// text, %S and %hs narrow UTF-8 text, %c a wide character, %C a narrow one;
// %d %i %u %o %x %X with the length prefixes hh h l ll I64 I32 z j t; %p
// (upper-case hex, zero-padded); %e %f %g %a and their capitals; flags
// "-+ #0", widths and precisions, also given by '*'. %n writes nothing.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class CString;

namespace zet::os {

// One argument of a typed formatting call: its kind and value, with the byte
// width of an integer so that %x of a negative int prints 32 bits.
class FormatArg {
 public:
  enum class Kind { None, Signed, Unsigned, Double, Wide, Narrow, Pointer };

  FormatArg() = default;
  template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
  FormatArg(T value)  // NOLINT
      : kind_(std::is_signed_v<T> ? Kind::Signed : Kind::Unsigned), width_(sizeof(T)) {
    if constexpr (std::is_signed_v<T>)
      signed_ = value;
    else
      unsigned_ = value;
  }
  template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
  FormatArg(T value) : FormatArg(static_cast<std::underlying_type_t<T>>(value)) {}  // NOLINT
  FormatArg(double value) : kind_(Kind::Double), double_(value) {}                   // NOLINT
  FormatArg(float value) : kind_(Kind::Double), double_(value) {}                    // NOLINT
  FormatArg(long double value) : kind_(Kind::Double), double_(static_cast<double>(value)) {}  // NOLINT
  FormatArg(const char16_t* text) : kind_(Kind::Wide), wide_(text) {}                // NOLINT
  FormatArg(char16_t* text) : kind_(Kind::Wide), wide_(text) {}                      // NOLINT
  FormatArg(const std::u16string& text) : kind_(Kind::Wide), wide_(text.c_str()) {}  // NOLINT
  FormatArg(const CString& text);                                                    // NOLINT
  FormatArg(const char* text) : kind_(Kind::Narrow), narrow_(text) {}                // NOLINT
  FormatArg(char* text) : kind_(Kind::Narrow), narrow_(text) {}                      // NOLINT
  FormatArg(const std::string& text) : kind_(Kind::Narrow), narrow_(text.c_str()) {}  // NOLINT
  FormatArg(const void* pointer) : kind_(Kind::Pointer), pointer_(pointer) {}        // NOLINT
  FormatArg(std::nullptr_t) : kind_(Kind::Pointer), pointer_(nullptr) {}             // NOLINT

  Kind kind() const { return kind_; }
  unsigned width() const { return width_; }
  int64_t asSigned() const;
  uint64_t asUnsigned() const;
  double asDouble() const;
  const char16_t* asWide() const { return kind_ == Kind::Wide ? wide_ : nullptr; }
  const char* asNarrow() const { return kind_ == Kind::Narrow ? narrow_ : nullptr; }
  const void* asPointer() const;

 private:
  Kind kind_ = Kind::None;
  unsigned width_ = 8;
  union {
    int64_t signed_ = 0;
    uint64_t unsigned_;
    double double_;
    const char16_t* wide_;
    const char* narrow_;
    const void* pointer_;
  };
};

// Formats with a list of typed arguments; missing arguments read as 0 or as
// an empty text, and an argument of another kind is converted, never
// reinterpreted.
std::u16string formatArgs(const char16_t* format, const FormatArg* args, std::size_t count);

// Formats from a C argument list: each conversion reads the C type it names.
std::u16string formatVarArgs(const char16_t* format, va_list args);

}  // namespace zet::os
