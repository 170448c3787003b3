// Line-oriented text files in UTF-16, UTF-8 or the default narrow code page
// (settings files, the crash-report index, job lists): readers that take the
// lines of a text held in memory, and the choice of reader from its start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/text_traits.h"
#include "os/cstring.h"

namespace zet::core {

// UTF-16 big-endian: not chosen by the platform's detection, but read (and
// written back) here rather than mistaken for narrow text.
constexpr uint32_t kTextUtf16BE = 4;

class TextFileReader {
 public:
  // True when no text is left; a NUL unit ends the text.
  virtual bool atEnd() const = 0;
  // The next non-empty line without its line break; the empty text at the end.
  virtual CString readLine() = 0;
  virtual ~TextFileReader() = default;

  // A line that could not be decoded in the reader's encoding was met (it
  // was returned empty).
  bool hadDecodeError() const { return decodeError_; }

 protected:
  CString lastLine_;
  bool decodeError_ = false;
};

// Reads UTF-16 text of either byte order; the bytes are not owned.
class Utf16TextReader : public TextFileReader {
 public:
  Utf16TextReader(const void* bytes, std::size_t byteCount, bool bigEndian);
  bool atEnd() const override;
  CString readLine() override;

 private:
  char16_t unitAt(std::size_t index) const;

  const uint8_t* bytes_;
  std::size_t position_ = 0;  // in units
  std::size_t units_;         // up to the first NUL unit
  bool bigEndian_;
};

// Reads narrow text of one code page; the bytes are not owned.
class NarrowTextReader : public TextFileReader {
 public:
  NarrowTextReader(const void* bytes, std::size_t byteCount, CodePageEnum codePage);
  bool atEnd() const override;
  CString readLine() override;

 private:
  const char* bytes_;
  std::size_t position_ = 0;
  std::size_t length_;  // up to the first NUL byte
  CodePageEnum codePage_;
};

class Utf8TextReader : public NarrowTextReader {
 public:
  Utf8TextReader(const void* bytes, std::size_t byteCount) : NarrowTextReader(bytes, byteCount, CP_UTF8) {}
};

class AnsiTextReader : public NarrowTextReader {
 public:
  AnsiTextReader(const void* bytes, std::size_t byteCount) : NarrowTextReader(bytes, byteCount, CP_ACP) {}
};

// The reader for a text's bytes, chosen from its byte-order mark or, without
// one, from its first bytes; the mark is skipped. `encoding` receives the
// encoding id (kTextUtf16LE, kTextUtf8, kTextAnsi or kTextUtf16BE). Null for
// a mark of an encoding no reader handles (UTF-32, UTF-7...).
std::unique_ptr<TextFileReader> createTextReader(const void* bytes, std::size_t byteCount, uint32_t& encoding);

}  // namespace zet::core
