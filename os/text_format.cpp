/*
 * Builds UTF-16 text from a printf-style format. formatWith reads the format once, gathers each
 * conversion's flags, width, precision and length in a Spec, and draws the values from an
 * ArgSource, which hides whether they come from a FormatArg array or a va_list. Values are taken
 * strictly in format order: a '*' width first, then a '*' precision, then the value itself.
 * Numbers are laid out by the C library's snprintf, while text, characters and pointers are padded
 * here.
 */
#include "os/text_format.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "os/code_page.h"
#include "os/cstring.h"
#include "os/wide_text.h"

namespace zet::os {

// Keeps the pointer from c_str(), so the CString must outlive this argument and stay unchanged
// while it is in use.
FormatArg::FormatArg(const CString& text) : kind_(Kind::Wide), wide_(text.c_str()) {}

// The value as a signed number for %d and '*'. An unsigned 4-byte 0xFFFFFFFF becomes -1; text
// gives 0.
int64_t FormatArg::asSigned() const {
  switch (kind_) {
    case Kind::Signed:
      return signed_;
    case Kind::Unsigned:
      // Reinterpret within the argument's own width, as C would.
      switch (width_) {
        case 1: return static_cast<int8_t>(unsigned_);
        case 2: return static_cast<int16_t>(unsigned_);
        case 4: return static_cast<int32_t>(unsigned_);
        default: return static_cast<int64_t>(unsigned_);
      }
    case Kind::Double:
      return static_cast<int64_t>(double_);
    case Kind::Pointer:
      return static_cast<int64_t>(reinterpret_cast<uintptr_t>(pointer_));
    default:
      return 0;
  }
}

// The mirror of asSigned: going through the argument's own width makes a 4-byte -1 into 4294967295
// instead of a 64-bit number of all ones.
uint64_t FormatArg::asUnsigned() const {
  switch (kind_) {
    case Kind::Unsigned:
      return unsigned_;
    case Kind::Signed:
      switch (width_) {
        case 1: return static_cast<uint8_t>(signed_);
        case 2: return static_cast<uint16_t>(signed_);
        case 4: return static_cast<uint32_t>(signed_);
        default: return static_cast<uint64_t>(signed_);
      }
    case Kind::Double:
      return static_cast<uint64_t>(double_);
    case Kind::Pointer:
      return reinterpret_cast<uintptr_t>(pointer_);
    default:
      return 0;
  }
}

double FormatArg::asDouble() const {
  switch (kind_) {
    case Kind::Double: return double_;
    case Kind::Signed: return static_cast<double>(signed_);
    case Kind::Unsigned: return static_cast<double>(unsigned_);
    default: return 0;
  }
}

const void* FormatArg::asPointer() const {
  switch (kind_) {
    case Kind::Pointer: return pointer_;
    case Kind::Wide: return wide_;
    case Kind::Narrow: return narrow_;
    case Kind::Signed:
    case Kind::Unsigned: return reinterpret_cast<const void*>(static_cast<uintptr_t>(unsigned_));
    default: return nullptr;
  }
}

namespace {

enum class Length { Default, Char, Short, Long, LongLong, Size };

// Where the values of the conversions come from.
class ArgSource {
 public:
  virtual ~ArgSource() = default;
  // Each next call uses up one argument, so formatWith must make exactly one for every '*' and
  // every value.
  virtual int64_t nextSigned(Length length) = 0;
  virtual uint64_t nextUnsigned(Length length) = 0;
  virtual double nextDouble(bool longDouble) = 0;
  // Text of %s-like conversions; false for a null pointer.
  virtual bool nextText(bool narrow, std::u16string& text) = 0;
  virtual char16_t nextChar(bool narrow) = 0;
  virtual const void* nextPointer() = 0;
  virtual int nextStar() = 0;
};

std::u16string widenUtf8(const char* text) {
  std::u16string wide;
  if (!text || !*text) return wide;
  int length = static_cast<int>(std::strlen(text));
  // The first call only measures and the second fills. The length leaves out the terminator, so
  // none ends up in the result; a failed conversion gives empty text.
  int count = multiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
  if (count <= 0) return wide;
  wide.resize(static_cast<std::size_t>(count));
  multiByteToWideChar(CP_UTF8, 0, text, length, &wide[0], count);
  return wide;
}

// Narrow characters are single bytes of code page 0.
char16_t widenByte(unsigned char byte) {
  if (byte < 0x80) return byte;
  char16_t unit = 0;
  char narrow = static_cast<char>(byte);
  // A byte that does not convert to exactly one unit by itself is passed on with its own value.
  return multiByteToWideChar(CP_ACP, 0, &narrow, 1, &unit, 1) == 1 ? unit : byte;
}

// Arguments that know their own kind. A conversion that does not suit its argument gets a
// converted value, 0 or empty text, since the kind and not the format decides what is read.
class TypedArgs : public ArgSource {
 public:
  TypedArgs(const FormatArg* args, std::size_t count) : args_(args), count_(count) {}

  int64_t nextSigned(Length length) override {
    int64_t value = next().asSigned();
    // Only hh and h cut the value. Other lengths keep it whole, so "%d" prints a 64-bit 5000000000
    // in full.
    if (length == Length::Char) return static_cast<signed char>(value);
    if (length == Length::Short) return static_cast<short>(value);
    return value;
  }
  uint64_t nextUnsigned(Length length) override {
    uint64_t value = next().asUnsigned();
    if (length == Length::Char) return static_cast<unsigned char>(value);
    if (length == Length::Short) return static_cast<unsigned short>(value);
    return value;
  }
  double nextDouble(bool) override { return next().asDouble(); }
  // The narrow flag is ignored: the argument's kind tells wide text from UTF-8. Numbers and
  // non-null pointers give empty text and are not followed.
  bool nextText(bool, std::u16string& text) override {
    const FormatArg& arg = next();
    if (arg.kind() == FormatArg::Kind::Wide) {
      if (!arg.asWide()) return false;
      text = arg.asWide();
      return true;
    }
    if (arg.kind() == FormatArg::Kind::Narrow) {
      if (!arg.asNarrow()) return false;
      text = widenUtf8(arg.asNarrow());
      return true;
    }
    if (arg.kind() == FormatArg::Kind::Pointer && !arg.asPointer()) return false;
    text.clear();
    return true;
  }
  char16_t nextChar(bool narrow) override {
    uint64_t value = next().asUnsigned();
    return narrow ? widenByte(static_cast<unsigned char>(value)) : static_cast<char16_t>(value);
  }
  const void* nextPointer() override { return next().asPointer(); }
  int nextStar() override { return static_cast<int>(next().asSigned()); }

 private:
  const FormatArg& next() {
    static const FormatArg none{};
    // When the format asks for more values than were given, a default argument stands in and the
    // array is not read past its end.
    return index_ < count_ ? args_[index_++] : none;
  }
  const FormatArg* args_;
  std::size_t count_;
  std::size_t index_ = 0;
};

// Arguments from a C variable argument list, which carries no types: as with printf, the format
// must match what the caller passed. The list is copied, so the caller's own stays where it was
// and the caller must still end it.
class VarArgs : public ArgSource {
 public:
  explicit VarArgs(va_list args) { va_copy(args_, args); }
  ~VarArgs() override { va_end(args_); }

  int64_t nextSigned(Length length) override {
    switch (length) {
      // char and short arrive promoted to int, so an int is read and then cut: 200 under %hhd
      // gives -56.
      case Length::Char: return static_cast<signed char>(va_arg(args_, int));
      case Length::Short: return static_cast<short>(va_arg(args_, int));
      case Length::Long: return va_arg(args_, long);
      case Length::LongLong: return va_arg(args_, long long);
      case Length::Size: return va_arg(args_, ptrdiff_t);
      default: return va_arg(args_, int);
    }
  }
  uint64_t nextUnsigned(Length length) override {
    switch (length) {
      case Length::Char: return static_cast<unsigned char>(va_arg(args_, unsigned));
      case Length::Short: return static_cast<unsigned short>(va_arg(args_, unsigned));
      case Length::Long: return va_arg(args_, unsigned long);
      case Length::LongLong: return va_arg(args_, unsigned long long);
      case Length::Size: return va_arg(args_, size_t);
      default: return va_arg(args_, unsigned);
    }
  }
  double nextDouble(bool longDouble) override {
    // The two types are passed differently, so reading the wrong one would also upset the
    // arguments after it.
    return longDouble ? static_cast<double>(va_arg(args_, long double)) : va_arg(args_, double);
  }
  bool nextText(bool narrow, std::u16string& text) override {
    if (narrow) {
      const char* value = va_arg(args_, const char*);
      if (!value) return false;
      text = widenUtf8(value);
      return true;
    }
    const char16_t* value = va_arg(args_, const char16_t*);
    if (!value) return false;
    text = value;
    return true;
  }
  char16_t nextChar(bool narrow) override {
    unsigned value = va_arg(args_, unsigned);
    return narrow ? widenByte(static_cast<unsigned char>(value)) : static_cast<char16_t>(value);
  }
  const void* nextPointer() override { return va_arg(args_, const void*); }
  int nextStar() override { return va_arg(args_, int); }

 private:
  va_list args_;
};

// One parsed conversion. A width or precision of -1 means none was given, which differs from 0:
// "%.0s" prints nothing, "%s" the whole text.
struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  Length length = Length::Default;
  bool explicitNarrow = false;  // h before s or c
  bool explicitWide = false;    // l or w before s or c
  bool longDouble = false;
  bool leftAlign() const { return flags.find('-') != std::string::npos; }
};

void appendAscii(std::u16string& out, const char* text) {
  for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
}

// Width counts UTF-16 units, so a surrogate pair counts as two. Padding is spaces even with the
// '0' flag: "abc" at width 5 gets two.
void appendPadded(std::u16string& out, const std::u16string& text, const Spec& spec) {
  std::size_t pad = spec.width > 0 && static_cast<std::size_t>(spec.width) > text.size()
                        ? static_cast<std::size_t>(spec.width) - text.size()
                        : 0;
  if (!spec.leftAlign()) out.append(pad, u' ');
  out += text;
  if (spec.leftAlign()) out.append(pad, u' ');
}

// Lets the C library format one number under the given spec.
std::string numberSpec(const Spec& spec, const char* lengthText, char conversion) {
  // Rebuilt from parsed parts, so the device's prefixes do not reach the C library: "%-8.3I64d"
  // becomes "%-8.3lld".
  std::string text = "%" + spec.flags;
  if (spec.width >= 0) text += std::to_string(spec.width);
  if (spec.precision >= 0) text += "." + std::to_string(spec.precision);
  return text + lengthText + conversion;
}

// T must be the type that cSpec names, since snprintf cannot check it. The result n is the full
// length without the terminator: "%600d" gives 600, which does not fit the 512 bytes, so the
// number is formatted again into 601.
template <class T>
void appendNumber(std::u16string& out, const std::string& cSpec, T value) {
  char buffer[512];
  int n = std::snprintf(buffer, sizeof buffer, cSpec.c_str(), value);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof buffer) {
    appendAscii(out, buffer);
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(&big[0], big.size(), cSpec.c_str(), value);
  appendAscii(out, big.c_str());
}

std::u16string formatWith(const char16_t* format, ArgSource& args) {
  std::u16string out;
  if (!format) return out;
  const char16_t* p = format;
  while (*p) {
    if (*p != u'%') {
      out.push_back(*p++);
      continue;
    }
    // Marks the '%', so that an unfinished or unknown conversion can be copied whole.
    const char16_t* start = p++;
    if (*p == u'%') {
      out.push_back(u'%');
      ++p;
      continue;
    }
    Spec spec;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
      // Dropping repeats keeps the flags to five characters at most, however many the format
      // holds.
      if (spec.flags.find(static_cast<char>(*p)) == std::string::npos) spec.flags.push_back(static_cast<char>(*p));
      ++p;
    }
    if (*p == u'*') {
      spec.width = args.nextStar();
      // A negative '*' width means left alignment at its absolute value. INT32_MIN has no positive
      // counterpart in an int and is replaced by the largest one.
      if (spec.width < 0) {
        spec.flags.push_back('-');
        spec.width = spec.width == INT32_MIN ? INT32_MAX : -spec.width;
      }
      ++p;
    } else {
      while (*p >= u'0' && *p <= u'9') {
        // The first digit turns -1 into 0 before adding. Capping after every digit keeps the next
        // step at 10000009 or less, well within an int.
        spec.width = (spec.width < 0 ? 0 : spec.width) * 10 + (*p++ - u'0');
        if (spec.width > 1000000) spec.width = 1000000;
      }
    }
    if (*p == u'.') {
      ++p;
      // A '.' without digits means precision 0.
      spec.precision = 0;
      if (*p == u'*') {
        spec.precision = args.nextStar();
        // A negative '*' precision counts as none given.
        if (spec.precision < 0) spec.precision = -1;
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') {
          spec.precision = spec.precision * 10 + (*p++ - u'0');
          if (spec.precision > 1000000) spec.precision = 1000000;
        }
      }
    }
    // Length prefixes, including the device's I64, I32 and I.
    while (true) {
      if (*p == u'h') {
        // The second h of "hh" finds Short already set and moves on to Char; l goes from Long to
        // LongLong in the same way.
        spec.length = spec.length == Length::Short ? Length::Char : Length::Short;
        spec.explicitNarrow = true;
        ++p;
      } else if (*p == u'l') {
        spec.length = spec.length == Length::Long ? Length::LongLong : Length::Long;
        spec.explicitWide = true;
        ++p;
      } else if (*p == u'w') {
        spec.explicitWide = true;
        ++p;
      } else if (*p == u'L') {
        spec.longDouble = true;
        ++p;
      } else if (*p == u'q' || *p == u'j') {
        spec.length = Length::LongLong;
        ++p;
      } else if (*p == u'z' || *p == u't') {
        spec.length = Length::Size;
        ++p;
      } else if (*p == u'I') {
        // The tests run left to right and stop at the terminator, so a format ending in "%I" is
        // not read past its end.
        if (p[1] == u'6' && p[2] == u'4') {
          spec.length = Length::LongLong;
          p += 3;
        } else if (p[1] == u'3' && p[2] == u'2') {
          spec.length = Length::Default;
          p += 3;
        } else {
          spec.length = Length::Size;
          ++p;
        }
      } else {
        break;
      }
    }
    char16_t conversion = *p;
    // The format ended inside a conversion: "50%" comes out unchanged.
    if (!conversion) {
      out.append(start, p);
      break;
    }
    ++p;
    switch (conversion) {
      case u'd':
      case u'i':
        // The source has already applied the length and widened the result, so "ll" is right for
        // every prefix.
        appendNumber(out, numberSpec(spec, "ll", 'd'), static_cast<long long>(args.nextSigned(spec.length)));
        break;
      case u'u':
      case u'o':
      case u'x':
      case u'X':
        appendNumber(out, numberSpec(spec, "ll", static_cast<char>(conversion)),
                     static_cast<unsigned long long>(args.nextUnsigned(spec.length)));
        break;
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
        // No 'L' is needed: nextDouble hands back a double even for a long double argument.
        appendNumber(out, numberSpec(spec, "", static_cast<char>(conversion)), args.nextDouble(spec.longDouble));
        break;
      case u's':
      case u'S': {
        // %s is wide and %S narrow unless a prefix says otherwise; h wins when it stands together
        // with l or w.
        bool narrow = spec.explicitNarrow || (conversion == u'S' && !spec.explicitWide);
        std::u16string text;
        if (!args.nextText(narrow, text)) text = u"(null)";
        // The cut comes after the whole text was fetched, so strings need their terminator even
        // with a precision. It applies to the null text too: "%.3s" gives "(nu".
        if (spec.precision >= 0 && static_cast<std::size_t>(spec.precision) < text.size())
          text.resize(static_cast<std::size_t>(spec.precision));
        appendPadded(out, text, spec);
        break;
      }
      case u'c':
      case u'C': {
        bool narrow = spec.explicitNarrow || (conversion == u'C' && !spec.explicitWide);
        appendPadded(out, std::u16string(1, args.nextChar(narrow)), spec);
        break;
      }
      case u'p': {
        char buffer[32];
        // Fixed at two upper-case digits per byte, 16 for an 8-byte pointer, with no "0x"; a given
        // precision has no effect.
        std::snprintf(buffer, sizeof buffer, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(args.nextPointer())));
        std::u16string text;
        appendAscii(text, buffer);
        appendPadded(out, text, spec);
        break;
      }
      case u'n':
        // The argument is still used up, so that later conversions get their own.
        args.nextPointer();  // never written through
        break;
      default:
        // p is already past the conversion character, so "%5%" is copied in full.
        out.append(start, p);  // not a conversion: copied as it stands
        break;
    }
  }
  return out;
}

}  // namespace

std::u16string formatArgs(const char16_t* format, const FormatArg* args, std::size_t count) {
  TypedArgs source(args, count);
  return formatWith(format, source);
}

std::u16string formatVarArgs(const char16_t* format, va_list args) {
  VarArgs source(args);
  return formatWith(format, source);
}

}  // namespace zet::os
