// Line-oriented text files in UTF-16, UTF-8 or the default narrow code page
// (settings files, the crash-report index, job lists): readers that take the
// lines of a text held in memory, the choice of reader from its start, the
// mapped file that feeds them, and the writers of the three encodings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/fs/mapped_file.h"
#include "core/fs/platform_file.h"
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

// A text file mapped and read in place by the reader of its encoding.
class TextFileSource {
 public:
  // False when the file cannot be mapped (missing, empty, locked) or is in
  // an encoding no reader handles.
  bool open(const CString& path);
  TextFileReader& reader() const { return *reader_; }
  uint32_t encoding() const { return encoding_; }

 private:
  MappedFile file_;
  std::unique_ptr<TextFileReader> reader_;
  uint32_t encoding_ = kTextUnsupported;
};

// Writes a text file anew, line by line, in one encoding (with its
// byte-order mark for UTF-16 and UTF-8; narrow text has none).
class TextFileWriter {
 public:
  virtual bool open(const CString& path);
  // An empty text writes nothing and succeeds; a text the encoding cannot
  // hold fails.
  virtual bool write(const CString& text) = 0;
  virtual bool writeLine(const CString& text);
  virtual ~TextFileWriter() = default;

  // Writes the file through to the storage and closes it; true when the
  // data reached the storage.
  bool close();
  uint32_t encoding() const { return encoding_; }

 protected:
  TextFileWriter(uint32_t encoding, const CString& lineEnd) : lineEnd_(lineEnd), encoding_(encoding) {}
  bool writeBytes(const void* bytes, std::size_t count);

  PlatformFile file_;
  CString lineEnd_;
  uint32_t encoding_;
};

class Utf16TextWriter : public TextFileWriter {
 public:
  explicit Utf16TextWriter(bool bigEndian = false);
  bool open(const CString& path) override;
  bool write(const CString& text) override;

 private:
  std::string buffer_;
  bool bigEndian_;
};

class NarrowTextWriter : public TextFileWriter {
 public:
  bool open(const CString& path) override;
  bool write(const CString& text) override;

 protected:
  explicit NarrowTextWriter(uint32_t encoding) : TextFileWriter(encoding, u"\r\n") {}
};

// Text of the default narrow code page.
class AnsiTextWriter : public NarrowTextWriter {
 public:
  AnsiTextWriter() : NarrowTextWriter(kTextAnsi) {}
};

class Utf8TextWriter : public NarrowTextWriter {
 public:
  Utf8TextWriter() : NarrowTextWriter(kTextUtf8) {}
};

// The writer of an encoding id: UTF-16LE (2), UTF-8 (3), UTF-16BE (4), else
// the default narrow code page.
std::unique_ptr<TextFileWriter> createTextWriter(uint32_t encoding);

}  // namespace zet::core
