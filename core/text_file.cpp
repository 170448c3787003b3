/*
 * Turns the bytes of a text into lines and lines back into bytes. TextFileSource maps a file and
 * hands its bytes to createTextReader, which settles the encoding once and returns a reader that
 * moves a position over them. The readers do not copy the bytes, so the mapping must outlive the
 * reader. On the way out createTextWriter picks a writer by the same encoding ids, and its open
 * puts down any byte-order mark before the first line.
 */
#include "core/text_file.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "core/fs/file_operations.h"
#include "core/log.h"

namespace zet::core {
namespace {

bool isLineBreak(char16_t unit) { return unit == u'\r' || unit == u'\n'; }

// Without a mark, zero bytes at the even positions of the start and text at
// the odd ones is UTF-16 with the high byte first.
bool looksLikeUtf16BE(const uint8_t* bytes, std::size_t byteCount) {
  // The same lower limit as in detectTextEncoding. 00 41 00 42 00 43 00 44 00 passes; a character
  // above U+00FF among the first four makes an even byte nonzero and fails.
  if (byteCount < 9) return false;
  bool evenZero = !bytes[0] && !bytes[2] && !bytes[4] && !bytes[6];
  bool oddText = bytes[1] || bytes[3] || bytes[5] || bytes[7];
  return evenZero && oddText;
}

// Narrow text without a mark that is well-formed UTF-8 and uses it: in the
// default code page the same bytes would read as pairs of odd letters.
bool looksLikeUtf8(const uint8_t* bytes, std::size_t byteCount) {
  const uint8_t* end = std::find(bytes, bytes + byteCount, 0);
  bool anyHigh = std::any_of(bytes, end, [](uint8_t byte) { return byte >= 0x80; });
  // With a null destination utf8ToUtf16 only measures, and -1 marks ill-formed input. Pure ASCII
  // stays narrow text.
  return anyHigh && utf8ToUtf16(reinterpret_cast<const char*>(bytes), static_cast<int>(end - bytes), nullptr, 0) >= 0;
}

}  // namespace

// The division drops an odd last byte. The scan fixes units_ at the first NUL once, so atEnd and
// readLine need only compare positions.
Utf16TextReader::Utf16TextReader(const void* bytes, std::size_t byteCount, bool bigEndian)
    : bytes_(static_cast<const uint8_t*>(bytes)), units_(bytes ? byteCount / 2 : 0), bigEndian_(bigEndian) {
  for (std::size_t i = 0; i < units_; ++i) {
    if (unitAt(i) == 0) {
      units_ = i;
      break;
    }
  }
}

// Built from single bytes, so the machine's byte order does not matter: 20 AC is 0x20AC with
// bigEndian_ set, else 0xAC20. The index must be below units_.
char16_t Utf16TextReader::unitAt(std::size_t index) const {
  const uint8_t* p = bytes_ + 2 * index;
  return bigEndian_ ? static_cast<char16_t>((p[0] << 8) | p[1]) : static_cast<char16_t>(p[0] | (p[1] << 8));
}

bool Utf16TextReader::atEnd() const { return position_ >= units_; }

// Breaks are skipped on both sides of the line: the first skip drops blank lines, the second lets
// atEnd turn true right after the last line even when the text ends in CR LF.
CString Utf16TextReader::readLine() {
  while (position_ < units_ && isLineBreak(unitAt(position_))) ++position_;
  std::u16string line;
  for (; position_ < units_ && !isLineBreak(unitAt(position_)); ++position_) line.push_back(unitAt(position_));
  while (position_ < units_ && isLineBreak(unitAt(position_))) ++position_;
  lastLine_ = CString(std::move(line));
  return lastLine_;
}

NarrowTextReader::NarrowTextReader(const void* bytes, std::size_t byteCount, CodePageEnum codePage)
    : bytes_(static_cast<const char*>(bytes)), length_(0), codePage_(codePage) {
  if (bytes_) length_ = static_cast<std::size_t>(std::find(bytes_, bytes_ + byteCount, '\0') - bytes_);
}

bool NarrowTextReader::atEnd() const { return position_ >= length_; }

CString NarrowTextReader::readLine() {
  auto lineBreakAt = [this](std::size_t index) { return bytes_[index] == '\r' || bytes_[index] == '\n'; };
  while (position_ < length_ && lineBreakAt(position_)) ++position_;
  std::size_t start = position_;
  while (position_ < length_ && !lineBreakAt(position_)) ++position_;
  std::size_t count = position_ - start;
  while (position_ < length_ && lineBreakAt(position_)) ++position_;
  lastLine_ = count ? wideFromNarrow(bytes_ + start, static_cast<int>(count), codePage_) : CString();
  // An empty result from a non-empty line is taken as a failed conversion; the flag then stays
  // set.
  if (count && lastLine_.IsEmpty()) decodeError_ = true;
  return lastLine_;
}

std::unique_ptr<TextFileReader> createTextReader(const void* bytes, std::size_t byteCount, uint32_t& encoding) {
  const auto* data = static_cast<const uint8_t*>(bytes);
  if (!data) byteCount = 0;
  uint32_t markLength = 0;
  // detectTextEncoding calls fewer than two bytes unsupported, so an empty or one-byte text is
  // settled here as narrow.
  encoding = byteCount < 2 ? static_cast<uint32_t>(kTextAnsi) : detectTextEncoding(data, byteCount, &markLength);
  if (encoding == kTextUnsupported) {
    // Asked again to let the UTF-16BE mark through, which detectTextEncoding counts as
    // unsupported; markLength is then 2.
    if (detectBom(data, byteCount, &markLength) != kBomUtf16BE) return nullptr;
    encoding = kTextUtf16BE;
  } else if (encoding == kTextAnsi && looksLikeUtf16BE(data, byteCount)) {
    encoding = kTextUtf16BE;
  } else if (encoding == kTextAnsi && looksLikeUtf8(data, byteCount)) {
    encoding = kTextUtf8;
  }
  const uint8_t* text = data + markLength;
  std::size_t size = byteCount - markLength;
  switch (encoding) {
    case kTextUtf16LE:
      return std::make_unique<Utf16TextReader>(text, size, false);
    case kTextUtf16BE:
      return std::make_unique<Utf16TextReader>(text, size, true);
    case kTextUtf8:
      return std::make_unique<Utf8TextReader>(text, size);
    default:
      return std::make_unique<AnsiTextReader>(text, size);
  }
}

bool TextFileSource::open(const CString& path) {
  // The old reader points into the old mapping, so it goes first. A failed open leaves reader_
  // null, and reader() must not be used then.
  reader_.reset();
  encoding_ = kTextUnsupported;
  if (!mapFileReadOnly(file_, path)) return false;
  reader_ = createTextReader(file_.data(), file_.size(), encoding_);
  if (reader_) return true;
  logWide(u"Unsupported text encoding of %s", path);
  file_.close();
  return false;
}

bool TextFileWriter::open(const CString& path) { return file_.openWithFlags(path, kModeReadWriteNew); }

// The line end goes through write too and so gets the encoding of the text.
bool TextFileWriter::writeLine(const CString& text) { return write(text) && write(lineEnd_); }

bool TextFileWriter::close() {
  if (!file_.isOpen()) return false;
  // The file is closed even when the flush fails; only the result tells.
  bool flushed = file_.flush();
  file_.closeIfOpen();
  return flushed;
}

bool TextFileWriter::writeBytes(const void* bytes, std::size_t count) {
  if (count == 0) return true;
  return count <= UINT32_MAX && file_.write(bytes, static_cast<uint32_t>(count)) == static_cast<int32_t>(count);
}

Utf16TextWriter::Utf16TextWriter(bool bigEndian)
    : TextFileWriter(bigEndian ? kTextUtf16BE : static_cast<uint32_t>(kTextUtf16LE), u"\r\n"),
      bigEndian_(bigEndian) {}

bool Utf16TextWriter::open(const CString& path) {
  if (!TextFileWriter::open(path)) return false;
  uint8_t mark[4];
  uint32_t length = 0;
  copyBom(bigEndian_ ? kBomUtf16BE : kBomUtf16LE, mark, &length);
  return writeBytes(mark, length);
}

bool Utf16TextWriter::write(const CString& text) {
  buffer_.clear();
  for (char16_t unit : text.str()) {
    // U+0041 goes out as 41 00, or as 00 41 with bigEndian_ set.
    char high = static_cast<char>(unit >> 8);
    char low = static_cast<char>(unit & 0xFF);
    buffer_.push_back(bigEndian_ ? high : low);
    buffer_.push_back(bigEndian_ ? low : high);
  }
  return writeBytes(buffer_.data(), buffer_.size());
}

bool NarrowTextWriter::open(const CString& path) {
  if (!TextFileWriter::open(path)) return false;
  if (encoding_ != kTextUtf8) return true;
  return writeBytes("\xEF\xBB\xBF", 3);
}

bool NarrowTextWriter::write(const CString& text) {
  // Must come before the conversion, whose empty result counts as failure.
  if (text.IsEmpty()) return true;
  std::string bytes = encoding_ == kTextUtf8 ? toUtf8(text.c_str())
                                             : narrowFromWide(text.c_str(), text.GetLength(), CP_ACP);
  // Text that cannot be converted is refused rather than left out.
  if (bytes.empty()) return false;
  return writeBytes(bytes.data(), bytes.size());
}

std::unique_ptr<TextFileWriter> createTextWriter(uint32_t encoding) {
  switch (encoding) {
    case kTextUtf16LE:
      return std::make_unique<Utf16TextWriter>(false);
    case kTextUtf16BE:
      return std::make_unique<Utf16TextWriter>(true);
    case kTextUtf8:
      return std::make_unique<Utf8TextWriter>();
    default:
      return std::make_unique<AnsiTextWriter>();
  }
}

}  // namespace zet::core
