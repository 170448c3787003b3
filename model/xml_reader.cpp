#include "model/xml_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "model/utf8_text.h"
#include "os/virtual_memory.h"

namespace zet::model {
namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWith(const char* position, const char* end, std::string_view word) {
  return static_cast<std::size_t>(end - position) >= word.size() &&
         std::memcmp(position, word.data(), word.size()) == 0;
}

// The character an ampersand stands for; moves past the entity when it is
// one of the five predefined ones, else the ampersand is literal.
uint32_t decodeXmlEntity(const char*& position, const char* end) {
  struct Entity {
    std::string_view text;
    char16_t character;
  };
  static constexpr Entity kEntities[] = {
      {"lt;", u'<'}, {"gt;", u'>'}, {"amp;", u'&'}, {"apos;", u'\''}, {"quot;", u'"'},
  };
  for (const Entity& entity : kEntities) {
    if (startsWith(position, end, entity.text)) {
      position += entity.text.size();
      return entity.character;
    }
  }
  return u'&';
}

constexpr uint32_t kMaxCodePoint = 0x10FFFF;
// The smallest code point each count of continuation bytes may carry.
constexpr uint32_t kShortestForm[] = {0, 0x80, 0x800, 0x10000};

}  // namespace

// Called for every name a handler knows at every element: one pass, no strlen.
bool nameEquals(const XmlNameRange& name, const char* text) {
  const char* position = name.begin;
  for (; *text != '\0'; ++text, ++position) {
    if (position == name.end || lowerAscii(*position) != lowerAscii(*text)) return false;
  }
  return position == name.end;
}

namespace {

// A long text's bytes are given back in pieces of this size as it is decoded.
constexpr std::size_t kDiscardPiece = std::size_t{1} << 20;

// Hands each character of the text to `emit` and the position after it to
// `decoded`; false for a text no document can hold.
template <class Emit, class Decoded>
bool decodeCharacters(const char* begin, const char* end, Emit emit, Decoded decoded) {
  const char* position = begin;
  while (position < end) {
    const auto lead = static_cast<uint8_t>(*position++);
    uint32_t value = lead;
    // Lenient on purpose: continuation bytes are not checked and stray ones
    // stand for themselves. A sequence cut off by the end fails, and so
    // does an overlong one: "C0 80" would smuggle in a U+0000 that no
    // document can hold, and a longer form of any character is not UTF-8.
    if (lead >= 0xC0) {
      const int further = lead < 0xE0 ? 1 : (lead < 0xF0 ? 2 : 3);
      if (end - position < further) return false;
      value = lead & ((1u << (6 - further)) - 1);
      for (int i = 0; i < further; ++i) value = (value << 6) | (static_cast<uint8_t>(position[i]) & 0x3Fu);
      position += further;
      if (value < kShortestForm[further]) return false;
    }
    if (value == 0) return false;
    if (value == u'&') value = decodeXmlEntity(position, end);
    // Beyond the last code point no UTF-16 form exists.
    if (value > kMaxCodePoint) return false;
    emit(value);
    decoded(position);
  }
  return true;
}

// Counted first, so that a long text is held once at its own size: a
// reserve by the byte count would double what text of entities or of
// characters beyond ASCII needs. The characters are appended rather than
// written over a zeroed string, so that the pages of the text are taken
// only as they fill, while those of the input may be given back.
template <class Text, class Length, class Append>
bool decodeInto(const char* begin, const char* end, Text& out, bool discardDecoded, Length length, Append append) {
  std::size_t size = 0;
  if (!decodeCharacters(begin, end, [&](uint32_t character) { size += length(character); }, [](const char*) {})) {
    return false;
  }
  out.clear();
  out.reserve(size);
  const char* kept = begin;
  decodeCharacters(
      begin, end, [&](uint32_t character) { append(out, character); },
      [&kept, discardDecoded](const char* position) {
        if (discardDecoded && static_cast<std::size_t>(position - kept) >= kDiscardPiece) {
          kept = os::discardPages(kept, position);
        }
      });
  return true;
}

}  // namespace

bool decodeXmlText(const char* begin, const char* end, CString& out, bool discardDecoded) {
  std::u16string result;
  if (!decodeInto(begin, end, result, discardDecoded, wideLength, appendWide)) return false;
  out = CString(std::move(result));
  return true;
}

bool decodeXmlText(const char* begin, const char* end, std::string& out, bool discardDecoded) {
  return decodeInto(begin, end, out, discardDecoded, utf8Length, [](std::string& text, uint32_t character) {
    char bytes[kMaxUtf8Bytes];
    text.append(bytes, encodeUtf8(character, bytes));
  });
}

bool XmlReader::setInput(const void* data, std::size_t length) {
  disposable_ = false;
  stack_.clear();
  copiedNames_.clear();
  position_ = static_cast<const char*>(data);
  end_ = data != nullptr ? position_ + length : nullptr;
  return data != nullptr;
}

bool XmlReader::setDisposableInput(void* data, std::size_t length) {
  const bool taken = setInput(data, length);
  disposable_ = taken;
  discarded_ = position_;
  return taken;
}

void XmlReader::release() {
  stack_.clear();
  stack_.shrink_to_fit();
  copiedNames_.clear();
  position_ = nullptr;
  end_ = nullptr;
  disposable_ = false;
}

void XmlReader::discardRead() {
  for (std::size_t i = copiedNames_.size(); i < stack_.size(); ++i) {
    const std::string& copy = copiedNames_.emplace_back(stack_[i].view());
    stack_[i] = XmlNameRange{copy.data(), copy.data() + copy.size()};
  }
  discarded_ = os::discardPages(discarded_, position_);
}

void XmlReader::popElement() {
  if (copiedNames_.size() == stack_.size()) copiedNames_.pop_back();
  stack_.pop_back();
}

bool XmlReader::findPattern(std::string_view pattern) {
  if (position_ == nullptr || position_ >= end_) return false;
  const char* found = std::search(position_, end_, pattern.begin(), pattern.end());
  // A match may end the input: a document need not end in a line feed
  // after the ">" of its root end tag (many writers leave it out).
  if (found == end_) return false;
  position_ = found + pattern.size();
  return true;
}

bool XmlReader::parseStartTag(const char* begin, const char* end, const XmlHandler& handler, XmlNameRange& name,
                              XmlAttributes& attributes) {
  attributes.clear();
  // A name with a NUL would be cut by whoever takes it as a C text.
  if (std::memchr(begin, 0, static_cast<std::size_t>(end - begin)) != nullptr) return false;
  const char* nameEnd = std::find(begin, end, ' ');
  if (nameEnd == begin) return false;
  name = XmlNameRange{begin, nameEnd};
  const char* position = nameEnd;
  for (;;) {
    while (position < end && *position == ' ') ++position;
    if (position == end) return true;
    const char* equals = std::find(position, end, '=');
    const char* openQuote = std::find(equals, end, '"');
    if (openQuote == end) return false;
    const char* closeQuote = std::find(openQuote + 1, end, '"');
    if (closeQuote == end) return false;
    XmlAttribute attribute;
    attribute.name = XmlNameRange{position, equals};
    attribute.inUtf8 = handler.keepsInUtf8(name, attribute.name);
    const bool decoded = attribute.inUtf8 ? decodeXmlText(openQuote + 1, closeQuote, attribute.utf8, disposable_)
                                          : decodeXmlText(openQuote + 1, closeQuote, attribute.value, disposable_);
    if (!decoded) return false;
    attributes.push_back(std::move(attribute));
    position = closeQuote + 1;
  }
}

bool XmlReader::parse(XmlHandler& handler) {
  XmlAttributes attributes;
  CString text;
  for (;;) {
    // Between elements nothing but the open elements' names refers to what
    // was read.
    if (disposable_ && static_cast<std::size_t>(position_ - discarded_) >= kDiscardPiece) discardRead();
    if (!findPattern("<")) return stack_.empty();
    // A "<" may be the last byte now that a match may end the input.
    if (position_ == end_) return false;
    const char kind = *position_;
    if (kind == '/') {
      if (stack_.empty()) return false;
      const char* nameBegin = ++position_;
      if (!findPattern(">")) return false;
      const XmlNameRange name{nameBegin, position_ - 1};
      if (name.view() != stack_.back().view()) return false;
      if (!handler.endElement(name)) return false;
      popElement();
      continue;
    }
    if (kind == '?') {
      ++position_;
      if (!findPattern("?>")) return false;
      continue;
    }
    const char* tagBegin = position_;
    if (!findPattern(">")) return false;
    const char* tagClose = position_ - 1;
    const bool selfClosing = tagClose > tagBegin && tagClose[-1] == '/';
    const char* contentEnd = selfClosing ? tagClose - 1 : tagClose;
    XmlNameRange name;
    if (!parseStartTag(tagBegin, contentEnd, handler, name, attributes)) return false;
    text.Empty();
    if (!selfClosing) {
      if (stack_.size() >= kMaxDepth) return false;
      const char* textBegin = position_;
      if (!findPattern("<")) return false;
      const char* textEnd = position_ - 1;
      if (!handler.skipsText(name, attributes) && !decodeXmlText(textBegin, textEnd, text, disposable_)) return false;
      position_ = textEnd;
    }
    if (!handler.takeElement(name, attributes, text)) return false;
    if (selfClosing) {
      if (!handler.endElement(name)) return false;
      continue;
    }
    // Without attributes the whole tag content is the name an end tag must
    // repeat, so "<a >" is closed only by "</a >".
    stack_.push_back(XmlNameRange{name.begin, attributes.empty() ? contentEnd : name.end});
  }
}

bool parseXmlBuffer(const void* data, std::size_t length, XmlHandler& handler) {
  if (data == nullptr || length == 0) return false;
  XmlReader reader;
  reader.setInput(data, length);
  const bool result = reader.parse(handler);
  reader.release();
  return result;
}

}  // namespace zet::model
