#include "os/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "os/last_error.h"
#include "os/thread_scratch.h"

namespace zet::os {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "char16_t is read as UTF-16LE");

constexpr const char* kWideEncoding = "UTF-16LE";
constexpr char16_t kReplacement = 0xFFFD;

// Converters are expensive to open and not thread-safe, so each thread keeps
// its own, one per direction and code page.
class ConverterCache {
 public:
  ~ConverterCache() {
    for (auto& entry : converters_) iconv_close(entry.second);
  }
  // Null when iconv does not know the encoding.
  iconv_t get(const std::string& from, const std::string& to) {
    auto key = from + '>' + to;
    auto found = converters_.find(key);
    if (found == converters_.end()) {
      iconv_t cd = iconv_open(to.c_str(), from.c_str());
      if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
      found = converters_.emplace(key, cd).first;
    }
    iconv(found->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    return found->second;
  }

 private:
  std::map<std::string, iconv_t> converters_;
};

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Runs iconv over the whole input; at each byte sequence that the target
// cannot take, asks `onInvalid` how many input bytes to skip (0 fails the
// conversion) after it has appended its replacement.
template <class Output, class OnInvalid>
bool convertAll(iconv_t cd, const char* input, std::size_t inputBytes, Output& output,
                OnInvalid onInvalid) {
  char chunk[4096];
  char* in = const_cast<char*>(input);
  std::size_t inLeft = inputBytes;
  while (true) {
    char* out = chunk;
    std::size_t outLeft = sizeof chunk;
    std::size_t rc = iconv(cd, inLeft ? &in : nullptr, &inLeft, &out, &outLeft);
    int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
    output.append(chunk, static_cast<std::size_t>(out - chunk));
    if (error == E2BIG) continue;
    if (error == EILSEQ || error == EINVAL) {
      std::size_t skip = onInvalid(in, inLeft, output);
      if (skip == 0 || skip > inLeft) return false;
      in += skip;
      inLeft -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    if (error) return false;
    if (inLeft == 0) {
      // Flush any shift state.
      out = chunk;
      outLeft = sizeof chunk;
      iconv(cd, nullptr, nullptr, &out, &outLeft);
      output.append(chunk, static_cast<std::size_t>(out - chunk));
      return true;
    }
  }
}

// Collects converted UTF-16LE bytes as units.
struct WideOutput {
  std::u16string text;
  std::string pending;  // an odd byte between two chunks
  void append(const char* bytes, std::size_t count) {
    pending.append(bytes, count);
    std::size_t whole = pending.size() / 2;
    std::size_t start = text.size();
    text.resize(start + whole);
    std::memcpy(&text[start], pending.data(), whole * 2);
    pending.erase(0, whole * 2);
  }
  void appendUnit(char16_t unit) { text.push_back(unit); }
};

struct NarrowOutput {
  std::string text;
  void append(const char* bytes, std::size_t count) { text.append(bytes, count); }
};

}  // namespace

std::string iconvNameOfCodePage(uint32_t codePage) {
  // A plain table, which nothing destroys before a late caller at exit.
  static constexpr struct {
    uint32_t codePage;
    const char* name;
  } kNamed[] = {
      {0, "CP1252"},        {20127, "ASCII"},         {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},
      {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"},   {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},
      {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"},   {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"},
      {28605, "ISO-8859-15"}, {20866, "KOI8-R"},      {21866, "KOI8-U"},      {936, "GBK"},
      {54936, "GB18030"},    {950, "BIG5"},           {51932, "EUC-JP"},      {10000, "MACINTOSH"},
      {65000, "UTF-7"},      {65001, "UTF-8"},
  };
  for (const auto& named : kNamed) {
    if (named.codePage == codePage) return named.name;
  }
  return "CP" + std::to_string(codePage);
}

namespace {

// Code pages whose bytes below 0x80 are ASCII, in single-byte and
// multi-byte ones alike (their lead bytes lie above).
bool lowerHalfIsAscii(uint32_t codePage) {
  switch (codePage) {
    case 0: case 437: case 850: case 874: case 936: case 949: case 950: case 10000: case 20127: case 20866:
    case 21866: case 51932: case 54936: case CP_UTF8:
      return true;
    default:
      return (codePage >= 1250 && codePage <= 1258) || (codePage >= 28591 && codePage <= 28605);
  }
}

// Hands the converted units over: only their number when the capacity is
// 0, else copied into `destination` when they fit.
template <typename Unit, typename Converted>
int handOver(const Converted* units, std::size_t count, Unit* destination, int capacity) {
  if (capacity == 0) return static_cast<int>(count);
  if (count > static_cast<std::size_t>(capacity)) {
    setLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::transform(units, units + count, destination, [](Converted unit) { return static_cast<Unit>(unit); });
  return static_cast<int>(count);
}

}  // namespace

int multiByteToWideChar(uint32_t codePage, uint32_t flags, const char* source, int sourceLength,
                        char16_t* destination, int capacity) {
  if (!source || sourceLength == 0 || sourceLength < -1 || capacity < 0 || (capacity > 0 && !destination)) {
    setLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::size_t bytes = sourceLength == -1 ? std::strlen(source) + 1 : static_cast<std::size_t>(sourceLength);
  // Plain ASCII reads the same in such a code page: it needs no converter
  // (most settings, names and language files are nothing else).
  const auto* unsignedBytes = reinterpret_cast<const unsigned char*>(source);
  if (lowerHalfIsAscii(codePage) &&
      std::all_of(unsignedBytes, unsignedBytes + bytes, [](unsigned char byte) { return byte < 0x80; })) {
    return handOver(unsignedBytes, bytes, destination, capacity);
  }
  ThreadScratch<ConverterCache> converters;
  iconv_t cd = converters->get(iconvNameOfCodePage(codePage), kWideEncoding);
  if (!cd) {
    setLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  bool utf8 = codePage == CP_UTF8;
  WideOutput output;
  bool ok = convertAll(cd, source, bytes, output, [&](const char* at, std::size_t, WideOutput& out) -> std::size_t {
    if (strict) return 0;
    // The device maps an undefined byte of a single-byte code page to the
    // character of the same value, and bad UTF-8 to U+FFFD.
    out.appendUnit(utf8 ? kReplacement : static_cast<char16_t>(static_cast<unsigned char>(*at)));
    return 1;
  });
  if (!ok) {
    setLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return handOver(output.text.data(), output.text.size(), destination, capacity);
}

int wideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* source, int sourceLength,
                        char* destination, int capacity, const char* defaultChar, bool* usedDefault) {
  if (usedDefault) *usedDefault = false;
  if (!source || sourceLength == 0 || sourceLength < -1 || capacity < 0 || (capacity > 0 && !destination)) {
    setLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t units = 0;
  if (sourceLength == -1) {
    while (source[units]) ++units;
    ++units;
  } else {
    units = static_cast<std::size_t>(sourceLength);
  }
  if (lowerHalfIsAscii(codePage) &&
      std::all_of(source, source + units, [](char16_t unit) { return unit < 0x80; })) {
    return handOver(source, units, destination, capacity);
  }
  ThreadScratch<ConverterCache> converters;
  iconv_t cd = converters->get(kWideEncoding, iconvNameOfCodePage(codePage));
  if (!cd) {
    setLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool utf8 = codePage == CP_UTF8;
  bool strict = utf8 && (flags & WC_ERR_INVALID_CHARS) != 0;
  NarrowOutput output;
  const char* begin = reinterpret_cast<const char*>(source);
  bool ok = convertAll(cd, begin, units * 2, output, [&](const char* at, std::size_t left, NarrowOutput& out) -> std::size_t {
    if (strict || left < 2) return 0;
    char16_t unit;
    std::memcpy(&unit, at, 2);
    std::size_t skip = 2;
    if (isHighSurrogate(unit) && left >= 4) {
      char16_t next;
      std::memcpy(&next, at + 2, 2);
      if (isLowSurrogate(next)) skip = 4;
    }
    if (utf8) {
      out.append("\xEF\xBF\xBD", 3);
    } else {
      out.append(defaultChar ? defaultChar : "?", 1);
      if (usedDefault) *usedDefault = true;
    }
    return skip;
  });
  if (!ok) {
    setLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return handOver(output.text.data(), output.text.size(), destination, capacity);
}

}  // namespace zet::os
