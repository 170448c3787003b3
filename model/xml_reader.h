// The program's own event-driven XML reader. It accepts the subset that
// XmlWriter produces, plus processing instructions anywhere: start tags with
// double-quoted attributes, text, end tags and the five predefined entities.
// Names are never copied: they are byte ranges into the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/object_base.h"
#include "os/cstring.h"

namespace zet::model {

// A [begin, end) range of the input.
struct XmlNameRange {
  const char* begin = nullptr;
  const char* end = nullptr;

  std::size_t length() const { return static_cast<std::size_t>(end - begin); }
  std::string_view view() const { return std::string_view(begin, length()); }
};

struct XmlAttribute {
  XmlNameRange name;
  CString value;  // decoded
  // The decoded text in UTF-8 instead of `value`, for an attribute the
  // handler keeps that way.
  std::string utf8;
  bool inUtf8 = false;
};

using XmlAttributes = std::vector<XmlAttribute>;

// What the reader calls; a false answer ends the parse with failure.
class XmlHandler : public core::ObjectBase {
 public:
  // The text is the element's decoded text up to its first child (for an
  // element with children, the whitespace before the first one).
  virtual bool startElement(const XmlNameRange& name, const XmlAttributes& attributes,
                            const CString& text) = 0;
  virtual bool endElement(const XmlNameRange& name) = 0;
  // What the reader calls at a start tag. The values and the text are the
  // handler's to take, as the reader does not use them afterwards: one that
  // keeps a long text moves it rather than copying it, so that the text is
  // held once. By default the start above.
  virtual bool takeElement(const XmlNameRange& name, XmlAttributes& attributes, CString& text) {
    return startElement(name, attributes, text);
  }
  // Whether the attribute of the element is decoded into UTF-8 rather than
  // UTF-16: a text that may be very long and is mostly written out again
  // is kept at about its size in the document.
  virtual bool keepsInUtf8(const XmlNameRange& /*element*/, const XmlNameRange& /*attribute*/) const { return false; }
  // Whether the handler already holds the element's text (its attributes
  // tell it so): the text is then passed over rather than decoded, and the
  // start comes with an empty text.
  virtual bool skipsText(const XmlNameRange& /*name*/, const XmlAttributes& /*attributes*/) { return false; }
};

// True when the range equals the text ignoring ASCII case.
bool nameEquals(const XmlNameRange& name, const char* text);

class XmlReader {
 public:
  // Deeper documents are refused: the model's trees are cloned, written and
  // destroyed recursively, so a hostile nesting must not reach them.
  static constexpr std::size_t kMaxDepth = 1024;

  // Takes the range without owning it; false for null data.
  bool setInput(const void* data, std::size_t length);
  // The same for an input that the caller drops after the parse: the pages
  // read are given back as the parse goes on, those of a long text as it is
  // decoded, so that the document and what is made of it are not held at
  // once. The input's bytes are lost.
  bool setDisposableInput(void* data, std::size_t length);
  // True when the whole input was read with every element closed. The
  // handler has seen everything before a fault.
  bool parse(XmlHandler& handler);
  void release();

 private:
  bool findPattern(std::string_view pattern);
  bool parseStartTag(const char* begin, const char* end, const XmlHandler& handler, XmlNameRange& name,
                     XmlAttributes& attributes);
  // Gives back the pages before the position, once the names of the open
  // elements lying there are copied.
  void discardRead();
  void popElement();

  const char* position_ = nullptr;
  const char* end_ = nullptr;
  bool disposable_ = false;
  const char* discarded_ = nullptr;  // the input before it is given back
  std::vector<XmlNameRange> stack_;
  // The copied names of the first open elements, which no longer lie in
  // the input; a deque keeps each where it is as others come and go.
  std::deque<std::string> copiedNames_;
};

// Decodes UTF-8 text with the five entities into UTF-16; false for a
// sequence cut off by the end of the range. With discardDecoded the pages
// of the range are given back to the system as they are decoded.
bool decodeXmlText(const char* begin, const char* end, CString& out, bool discardDecoded = false);
// The same into UTF-8 (see utf8_text.h).
bool decodeXmlText(const char* begin, const char* end, std::string& out, bool discardDecoded = false);

// The whole reading pattern of the document readers: refuses an empty
// buffer, then runs the reader over it with the handler.
bool parseXmlBuffer(const void* data, std::size_t length, XmlHandler& handler);

}  // namespace zet::model
