/*
 * Converts text between UTF-8, UTF-16 and the platform's code pages, and recognises byte-order
 * marks. The text_traits functions send CP_UTF8 to the codec here and other code pages to the
 * platform. The codec is one loop, convertWhole, driven by a decoder or encoder that takes one
 * unit at a time and holds an unfinished character between calls. The string functions work in two
 * passes, a length query and then the conversion, which must get the same source, length and code
 * page. Failure is -1 from the codec but 0 from the platform route, so they test for both.
 */
#include "core/text_traits.h"

#include <cstring>

#include "core/log.h"
#include "os/last_error.h"
#include "os/wide_text.h"

namespace zet {
namespace core {
namespace {

// Only the first `length` entries of `bytes` count; the rest are zero filler.
struct BomRow {
  uint32_t id;
  uint32_t length;
  uint8_t bytes[4];
};

// Tried in this order, so that the four-byte UTF-32LE mark wins over the
// UTF-16LE mark it begins with.
constexpr BomRow kBomTable[] = {
    {kBomUtf32LE, 4, {0xFF, 0xFE, 0x00, 0x00}}, {kBomUtf16LE, 2, {0xFF, 0xFE}},
    {kBomUtf8, 3, {0xEF, 0xBB, 0xBF}},          {kBomUtf7, 3, {0x2B, 0x2F, 0x76}},
    {kBomUtf16BE, 2, {0xFE, 0xFF}},             {kBomUtf32BE, 4, {0x00, 0x00, 0xFE, 0xFF}},
    {kBomBocu1, 3, {0xFB, 0xEE, 0x28}},         {kBomScsu, 3, {0x0E, 0xFE, 0xFF}},
    {kBomUtfEbcdic, 4, {0xDD, 0x73, 0x66, 0x73}},
};

// UTF-8 to UTF-16, one byte at a time: the number of units produced (0 while
// a sequence is open), or -1.
class Utf8Decoder {
 public:
  static constexpr int kMaxOutput = 2;

  // A lead byte leaves its payload bits and the number of trail bytes to come; each trail byte
  // adds six bits. E2 82 AC runs through 0x02 and 0x82 to 0x20AC, which emit returns as one unit.
  // The state is not reset after -1, so the decoder must then be dropped, as convertWhole does.
  int feed(uint8_t byte, char16_t* out) {
    if (byte < 0x80) {
      if (expected_ != 0) return -1;
      return emit(byte, out);
    }
    if (byte >= 0xC0) {
      // A lead byte inside an open sequence is refused, and so are F8 to FF, which start nothing
      // in UTF-8.
      if (expected_ != 0 || byte >= 0xF8) return -1;
      if (byte < 0xE0) {
        // The last argument is the smallest value that needs this length: C0 80 would give 0,
        // which is below 0x80, and is refused.
        start(byte & 0x1F, 1, 0x80);
      } else if (byte < 0xF0) {
        start(byte & 0x0F, 2, 0x800);
      } else {
        start(byte & 0x07, 3, 0x10000);
      }
      return 0;
    }
    if (expected_ == 0) return -1;
    accumulator_ = (accumulator_ << 6) | (byte & 0x3F);
    if (--expected_ != 0) return 0;
    // A form longer than the value needs would let a hidden NUL or
    // separator slip past checks made on the bytes.
    if (accumulator_ < minimum_) return -1;
    return emit(accumulator_, out);
  }
  bool open() const { return expected_ != 0; }

 private:
  void start(uint32_t bits, int expected, uint32_t minimum) {
    accumulator_ = bits;
    expected_ = expected;
    minimum_ = minimum;
  }
  int emit(uint32_t cp, char16_t* out) {
    accumulator_ = 0;
    // Three or four bytes can spell surrogates and values past 0x10FFFF, but these are not
    // characters.
    if (cp >= 0x110000 || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    if (cp >= 0x10000) {
      out[0] = static_cast<char16_t>(((cp - 0x10000) >> 10) | 0xD800);
      // 0x10000 has none of the low ten bits set, so no subtraction is needed here: 0x1F600 gives
      // D83D and DE00.
      out[1] = static_cast<char16_t>((cp & 0x3FF) | 0xDC00);
      return 2;
    }
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }

  uint32_t accumulator_ = 0;
  int expected_ = 0;
  uint32_t minimum_ = 0;
};

// UTF-16 to UTF-8, one unit at a time: the number of bytes produced (0 while
// a high surrogate waits for its partner), or -1.
class Utf8Encoder {
 public:
  static constexpr int kMaxOutput = 4;

  // A high surrogate is only kept, and the low one completes the character: D83D leaves 0x3D in
  // kept_, DE00 adds 0x200, and 0xF600 + 0x10000 is 0x1F600. A half without its partner gives -1.
  int feed(char16_t unit, char* out) {
    if (unit < 0xD800 || unit > 0xDFFF) {
      if (pending_) return -1;
      return emit(unit, out);
    }
    if (unit <= 0xDBFF) {
      if (pending_) return -1;
      kept_ = unit & 0x3FF;
      pending_ = true;
      return 0;
    }
    if (!pending_) return -1;
    pending_ = false;
    return emit(((kept_ << 10) | (unit & 0x3FFu)) + 0x10000, out);
  }
  bool open() const { return pending_; }

 private:
  // The largest surrogate pair gives 0x10FFFF, so feed does not reach the final return. 0x20AC
  // takes the three-byte branch and becomes E2 82 AC.
  static int emit(uint32_t cp, char* out) {
    auto byte = [](uint32_t value) { return static_cast<char>(static_cast<uint8_t>(value)); };
    if (cp < 0x80) {
      out[0] = byte(cp);
      return 1;
    }
    if (cp < 0x800) {
      out[0] = byte(0xC0 | (cp >> 6));
      out[1] = byte(0x80 | (cp & 0x3F));
      return 2;
    }
    if (cp < 0x10000) {
      out[0] = byte(0xE0 | (cp >> 12));
      out[1] = byte(0x80 | ((cp >> 6) & 0x3F));
      out[2] = byte(0x80 | (cp & 0x3F));
      return 3;
    }
    if (cp < 0x110000) {
      out[0] = byte(0xF0 | (cp >> 18));
      out[1] = byte(0x80 | ((cp >> 12) & 0x3F));
      out[2] = byte(0x80 | ((cp >> 6) & 0x3F));
      out[3] = byte(0x80 | (cp & 0x3F));
      return 4;
    }
    return -1;
  }

  uint32_t kept_ = 0;
  bool pending_ = false;
};

// The shape both directions share: feed source units through the coder until
// the length runs out or a NUL is met, and write only whole characters.
template <class Coder, class In, class Out>
int convertWhole(const In* source, int length, Out* destination, int capacity) {
  // A null source counts as an empty text.
  if (!source) {
    if (destination && capacity >= 1) destination[0] = 0;
    return 0;
  }
  Coder coder;
  Out scratch[Coder::kMaxOutput];
  int produced = 0;
  int total = 0;
  bool stoppedAtNul = false;
  // A negative length leaves the NUL as the only bound, so the source must then be terminated.
  for (int i = 0; length < 0 || i < length; ++i) {
    if (source[i] == 0) {
      stoppedAtNul = true;
      break;
    }
    if (!destination) {
      produced = coder.feed(source[i], scratch);
      if (produced < 0) return -1;
      total += produced;
      continue;
    }
    // With room for the longest output the coder writes in place; nearer the end it writes to
    // scratch, so that the size is known before destination is touched.
    if (capacity - total >= Coder::kMaxOutput) {
      produced = coder.feed(source[i], destination + total);
      if (produced < 0) return -1;
      total += produced;
      continue;
    }
    produced = coder.feed(source[i], scratch);
    if (produced < 0) return -1;
    // No terminator is written and the rest of the source stays unchecked. An "a" and two euro
    // signs encoded with capacity 4 give 1 + 3 bytes and stop at the second sign.
    if (produced > capacity - total) return total;  // the next character does not fit
    std::memcpy(destination + total, scratch, static_cast<std::size_t>(produced) * sizeof(Out));
    total += produced;
  }
  // A character cut off by the end or by a NUL is ill-formed.
  if (coder.open()) return -1;
  // A counted source used up without meeting a NUL gets no terminator, so callers must go by the
  // returned number.
  if (destination && stoppedAtNul && total < capacity) destination[total] = 0;
  return total;
}

}  // namespace

uint32_t detectBom(const void* bytes, std::size_t length, uint32_t* markLength) {
  if (!bytes) return kBomNone;
  const auto* data = static_cast<const uint8_t*>(bytes);
  for (const BomRow& row : kBomTable) {
    if (row.length > length || std::memcmp(data, row.bytes, row.length) != 0) continue;
    if (row.id == kBomUtf7) {
      // The fourth byte must fit too, so three bytes alone never match; it is not part of the
      // mark, whose length stays 3.
      if (length < 4) continue;
      uint8_t fourth = data[3];
      if (fourth != '8' && fourth != '9' && fourth != '+' && fourth != '/') continue;
    }
    if (markLength) *markLength = row.length;
    return row.id;
  }
  return kBomNone;
}

// Without a mark the guess is UTF-16LE when the first four odd bytes are zero and some even one is
// not, as in 41 00 42 00 43 00 44 00 0D. Eight zero bytes give kTextAnsi. An unsupported mark
// still sets *markLength.
uint32_t detectTextEncoding(const void* bytes, std::size_t length, uint32_t* markLength) {
  if (!bytes || length < 2) return kTextUnsupported;
  switch (detectBom(bytes, length, markLength)) {
    case kBomNone:
      break;
    case kBomUtf8:
      return kTextUtf8;
    case kBomUtf16LE:
      return kTextUtf16LE;
    default:
      return kTextUnsupported;
  }
  if (length < 9) return kTextAnsi;
  const auto* data = static_cast<const uint8_t*>(bytes);
  if (data[1] || data[3] || data[5] || data[7]) return kTextAnsi;
  return (data[0] || data[2] || data[4] || data[6]) ? kTextUtf16LE : kTextAnsi;
}

bool copyBom(uint32_t id, uint8_t* bytes, uint32_t* length) {
  for (const BomRow& row : kBomTable) {
    if (row.id != id) continue;
    if (bytes) std::memcpy(bytes, row.bytes, row.length);
    if (length) *length = row.length;
    return true;
  }
  return false;
}

int utf8ToUtf16(const char* source, int length, char16_t* destination, int capacity) {
  return convertWhole<Utf8Decoder>(reinterpret_cast<const uint8_t*>(source), length, destination, capacity);
}

int utf16ToUtf8(const char16_t* source, int length, char* destination, int capacity) {
  return convertWhole<Utf8Encoder>(source, length, destination, capacity);
}

std::string toUtf8(const char16_t* text) {
  std::string result;
  int length = static_cast<int>(os::textLength(text));
  int needed = text_traits::getConvertedLengthImpl(text, length, CP_UTF8);
  if (needed <= 0) return result;
  result.resize(static_cast<std::size_t>(needed));
  int count = text_traits::convertFromOtherTypeImpl(&result[0], needed + 1, text, length, CP_UTF8);
  result.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  return result;
}

// An empty result stands for empty input as well as for failure; a caller that must tell them
// apart checks the length, as NarrowTextReader::readLine does.
CString wideFromNarrow(const char* text, int length, CodePageEnum codePage) {
  CString result;
  int needed = text_traits::getConvertedLengthImpl(text, length, codePage);
  if (needed <= 0) return result;
  char16_t* buffer = result.GetBufferSetLength(needed);
  int count = text_traits::convertFromOtherTypeImpl(buffer, needed + 1, text, length, codePage);
  result.ReleaseBuffer(count > 0 ? count : 0);
  return result;
}

std::string narrowFromWide(const char16_t* text, int length, CodePageEnum codePage) {
  std::string result;
  int needed = text_traits::getConvertedLengthImpl(text, length, codePage);
  if (needed <= 0) return result;
  result.resize(static_cast<std::size_t>(needed));
  // When the codec stops at a NUL it writes one at index `needed`, the string's own terminator
  // slot, which the capacity therefore includes.
  int count = text_traits::convertFromOtherTypeImpl(&result[0], needed + 1, text, length, codePage);
  result.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  return result;
}

}  // namespace core

namespace text_traits {
namespace {

// A counted length stops at the first NUL inside it; -1 stays -1.
template <class Char>
int lengthUpToNul(const Char* source, int length) {
  // Makes the platform route end where the codec does: 61 62 00 63 with length 4 gives 2.
  if (length < 0) return -1;
  for (int i = 0; i < length; ++i)
    if (source[i] == 0) return i;
  return length;
}

void logPlatformFailure(const char* operation) {
  // Must run right after the failed call, before another platform call can replace the error code.
  core::logNarrow("%s err code: %d", operation, static_cast<int>(os::getLastError()));
}

}  // namespace

int getConvertedLengthImpl(const char* source, int length, CodePageEnum codePage) {
  if (length == 0 || !source) return 0;
  if (codePage == CP_UTF8) return core::utf8ToUtf16(source, length, nullptr, 0);
  length = lengthUpToNul(source, length);
  if (length == 0) return 0;
  int count = os::multiByteToWideChar(codePage, 0, source, length, nullptr, 0);
  if (count == 0)
    logPlatformFailure("zet::text_traits::getConvertedLengthImpl(const char *,int,enum CodePageEnum)");
  return count;
}

int getConvertedLengthImpl(const char16_t* source, int length, CodePageEnum codePage) {
  if (length == 0 || !source) return 0;
  if (codePage == CP_UTF8) return core::utf16ToUtf8(source, length, nullptr, 0);
  length = lengthUpToNul(source, length);
  if (length == 0) return 0;
  int count = os::wideCharToMultiByte(codePage, 0, source, length, nullptr, 0);
  if (count == 0)
    logPlatformFailure("zet::text_traits::getConvertedLengthImpl(const wchar_t *,int,enum CodePageEnum)");
  return count;
}

int convertFromOtherTypeImpl(char16_t* destination, int capacity, const char* source, int length,
                             CodePageEnum codePage) {
  // Comes before the null check, so a null source still gets a terminator from convertWhole; the
  // platform route leaves destination untouched.
  if (codePage == CP_UTF8) return core::utf8ToUtf16(source, length, destination, capacity);
  // Cut at the NUL here as the length query does, so that a buffer sized by
  // that query holds the result.
  if (!source || (length = lengthUpToNul(source, length)) == 0) return 0;
  int count = os::multiByteToWideChar(codePage, 0, source, length, destination, capacity);
  if (count == 0) {
    logPlatformFailure(
        "zet::text_traits::convertFromOtherTypeImpl(wchar_t *,int,const char *,int,enum CodePageEnum)");
    return 0;
  }
  // With length -1 the platform counts the NUL too: "abc" gives 4, and 3 is returned.
  return length == -1 ? count - 1 : count;
}

int convertFromOtherTypeImpl(char* destination, int capacity, const char16_t* source, int length,
                             CodePageEnum codePage) {
  if (codePage == CP_UTF8) return core::utf16ToUtf8(source, length, destination, capacity);
  if (!source || (length = lengthUpToNul(source, length)) == 0) return 0;
  int count = os::wideCharToMultiByte(codePage, 0, source, length, destination, capacity);
  if (count == 0) {
    logPlatformFailure(
        "zet::text_traits::convertFromOtherTypeImpl(char *,int,const wchar_t *,int,enum CodePageEnum)");
    return 0;
  }
  return length == -1 ? count - 1 : count;
}

}  // namespace text_traits
}  // namespace zet
