// The program's own XML writer. It produces one fixed layout: the
// declaration, one element per line, one space of indentation per level,
// UTF-8. XmlReader accepts exactly this layout.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/data_stream.h"
#include "os/cstring.h"

namespace zet::model {

class XmlWriter {
 public:
  static constexpr uint32_t kBufferSize = 4096;

  // Writes the byte-order mark when asked, then the declaration line.
  XmlWriter(DataStream* stream, bool withByteOrderMark);
  ~XmlWriter();
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  // Names are ASCII and written as they are.
  void openElement(const char* name);
  // Only while the start tag is open; later calls are dropped.
  void attribute(const char* name, const char16_t* value);
  // The whole text. XML cannot hold U+0000: a text with one fails the
  // writer rather than being cut there, so a document that would not read
  // back as it was is never written whole.
  void attribute(const char* name, const CString& value);
  // A text in UTF-8 as utf8_text.h makes it; U+0000 fails the writer.
  void attributeUtf8(const char* name, std::string_view value);
  void attributeNarrow(const char* name, const char* value);
  // A decimal number.
  void attributeNumber(const char* name, int64_t value);
  // "Yes" or "No".
  void attributeYesNo(const char* name, bool value);
  void text(const char16_t* value);
  // The whole text; U+0000 fails the writer as for attributes.
  void text(const CString& value);
  // Numbers and fixed words; each byte is read as a Latin-1 character.
  void textNarrow(const char* value);
  // The name must be that of the element being closed: no stack is kept.
  void closeElement(const char* name);
  // Hands the buffer to the stream. After a failed write every further
  // output is dropped; the owner sees it only in the short output.
  void flush();

  bool hasFailed() const { return error_; }

 private:
  void putChar(char byte);
  void putText(const char* text);
  void writeEscapedWide(const char16_t* text);
  void writeEscapedWide(const CString& text);
  void writeEscapedUtf8(std::string_view text);
  void writeEscapedNarrow(const char* text);
  void indent();
  void closeStartTag();
  // Writes ' name="' while the start tag is open; false once it is closed.
  bool beginAttribute(const char* name);
  void writeCodePoint(uint32_t codePoint);
  // Makes room so that one escaped or encoded character never straddles a flush.
  void reserveForCharacter();

  DataStream* stream_;
  char buffer_[kBufferSize];
  uint32_t count_ = 0;
  bool error_ = false;
  bool startTagClosed_ = true;
  int32_t depth_ = 0;
  bool hasText_ = false;
};

}  // namespace zet::model
