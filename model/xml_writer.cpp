/*
 * Turns calls for elements, attributes and text into UTF-8 XML, collected in a fixed buffer that
 * goes to the stream when it fills, on flush() and on destruction. Values pass through
 * writeCodePoint, which escapes or encodes one character at a time, while names and markup go out
 * as given. Three fields carry the layout from call to call: whether a start tag is still open,
 * the depth, and whether text was written. The error flag stays set once raised, and from then on
 * buffered bytes are discarded.
 */
#include "model/xml_writer.h"

#include <cstring>
#include <string>

#include "model/utf8_text.h"

namespace zet::model {
namespace {

// The longest escape ("&quot;") and the longest UTF-8 sequence fit in this.
constexpr uint32_t kMaxCharacterBytes = 6;
// encodeUtf8 writes straight into the buffer after reserveForCharacter, so its longest output must
// not exceed the room reserved.
static_assert(kMaxUtf8Bytes <= kMaxCharacterBytes);

// Null means the character needs no escape. Both quote marks are covered, so one routine serves
// attribute values and element text.
const char* entityOf(uint32_t character) {
  switch (character) {
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '&':
      return "&amp;";
    case '\'':
      return "&apos;";
    case '"':
      return "&quot;";
    default:
      return nullptr;
  }
}

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// A surrogate kept on its own has no UTF-8 form a reader accepts: it stands
// as the replacement character, and what follows it stays.
uint32_t wellFormed(uint32_t codePoint) {
  return isHighSurrogate(codePoint) || isLowSurrogate(codePoint) ? kReplacementCharacter : codePoint;
}

}  // namespace

XmlWriter::XmlWriter(DataStream* stream, bool withByteOrderMark) : stream_(stream) {
  if (withByteOrderMark) putText("\xEF\xBB\xBF");
  putText("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
}

// The stream must still exist here. A failure in this last write can no longer be asked for: call
// flush() and then hasFailed() to learn the outcome.
XmlWriter::~XmlWriter() { flush(); }

void XmlWriter::flush() {
  if (!error_ && count_ != 0) {
    uint32_t written = 0;
    if (stream_ == nullptr || !stream_->write(buffer_, count_, &written) || written != count_) error_ = true;
  }
  // Emptied after a failure too: putChar and putText count on finding room after a flush.
  count_ = 0;
}

void XmlWriter::putChar(char byte) {
  if (count_ == kBufferSize) flush();
  buffer_[count_++] = byte;
}

void XmlWriter::putText(const char* text) {
  std::size_t left = std::strlen(text);
  while (left != 0) {
    // With 4090 bytes held and 10 to add, 6 are copied, the buffer is flushed and 4 follow. A
    // buffer that putChar left full gives a piece of 0, and the flush below makes room.
    const std::size_t piece = left < kBufferSize - count_ ? left : kBufferSize - count_;
    std::memcpy(buffer_ + count_, text, piece);
    count_ += static_cast<uint32_t>(piece);
    text += piece;
    left -= piece;
    if (count_ == kBufferSize) flush();
  }
}

void XmlWriter::reserveForCharacter() {
  // At 4090 held bytes the 6 still fit exactly; at 4091 the buffer is flushed first.
  if (count_ + kMaxCharacterBytes > kBufferSize) flush();
}

void XmlWriter::writeCodePoint(uint32_t codePoint) {
  reserveForCharacter();
  if (const char* entity = entityOf(codePoint)) {
    const std::size_t length = std::strlen(entity);
    std::memcpy(buffer_ + count_, entity, length);
    count_ += static_cast<uint32_t>(length);
    return;
  }
  count_ += static_cast<uint32_t>(encodeUtf8(codePoint, buffer_ + count_));
}

void XmlWriter::writeEscapedWide(const char16_t* text) {
  if (text == nullptr) return;
  forEachWideCodePoint(text, [this](uint32_t codePoint) { writeCodePoint(wellFormed(codePoint)); });
}

void XmlWriter::writeEscapedWide(const CString& text) {
  // The pointer overload stops at the first NUL, so the whole length is searched before it takes
  // over.
  if (text.str().find(u'\0') != std::u16string::npos) {
    error_ = true;
    return;
  }
  writeEscapedWide(text.c_str());
}

void XmlWriter::writeEscapedUtf8(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    error_ = true;
    return;
  }
  forEachCodePoint(text, [this](uint32_t codePoint) { writeCodePoint(wellFormed(codePoint)); });
}

void XmlWriter::writeEscapedNarrow(const char* text) {
  if (text == nullptr) return;
  // The cast keeps a signed char from becoming a huge value: byte 0xE9 must reach writeCodePoint
  // as U+00E9.
  for (; *text != 0; ++text) writeCodePoint(static_cast<uint8_t>(*text));
}

void XmlWriter::indent() {
  for (int32_t i = 0; i < depth_; ++i) putChar(' ');
}

void XmlWriter::closeStartTag() {
  putChar('>');
  startTagClosed_ = true;
}

void XmlWriter::openElement(const char* name) {
  if (!startTagClosed_) {
    closeStartTag();
    putChar('\n');
  }
  // Indented before the depth grows, so the root stands at column 0; closeElement lowers the depth
  // first to match.
  indent();
  ++depth_;
  putChar('<');
  putText(name);
  startTagClosed_ = false;
}

bool XmlWriter::beginAttribute(const char* name) {
  if (startTagClosed_) return false;
  putChar(' ');
  putText(name);
  putText("=\"");
  return true;
}

void XmlWriter::attribute(const char* name, const char16_t* value) {
  if (!beginAttribute(name)) return;
  writeEscapedWide(value);
  putChar('"');
}

void XmlWriter::attribute(const char* name, const CString& value) {
  if (!beginAttribute(name)) return;
  writeEscapedWide(value);
  putChar('"');
}

void XmlWriter::attributeUtf8(const char* name, std::string_view value) {
  if (!beginAttribute(name)) return;
  writeEscapedUtf8(value);
  putChar('"');
}

void XmlWriter::attributeNarrow(const char* name, const char* value) {
  if (!beginAttribute(name)) return;
  writeEscapedNarrow(value);
  putChar('"');
}

void XmlWriter::attributeNumber(const char* name, int64_t value) {
  attributeNarrow(name, std::to_string(value).c_str());
}

void XmlWriter::attributeYesNo(const char* name, bool value) { attributeNarrow(name, value ? "Yes" : "No"); }

void XmlWriter::text(const char16_t* value) {
  // Even a null value closes the start tag and counts as text, so the element ends as <a></a> and
  // not as <a/>.
  if (!startTagClosed_) closeStartTag();
  writeEscapedWide(value);
  hasText_ = true;
}

void XmlWriter::text(const CString& value) {
  if (!startTagClosed_) closeStartTag();
  writeEscapedWide(value);
  hasText_ = true;
}

void XmlWriter::textNarrow(const char* value) {
  if (!startTagClosed_) closeStartTag();
  writeEscapedNarrow(value);
  hasText_ = true;
}

void XmlWriter::closeElement(const char* name) {
  --depth_;
  if (!startTagClosed_) {
    putText("/>");
    startTagClosed_ = true;
  } else {
    // After text the end tag follows directly, since indentation would become part of the content.
    // After child elements it stands on its own line and is indented.
    if (hasText_) {
      hasText_ = false;
    } else {
      indent();
    }
    putText("</");
    putText(name);
    putChar('>');
  }
  putChar('\n');
}

}  // namespace zet::model
