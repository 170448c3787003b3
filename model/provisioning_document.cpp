/*
 * Pulls the installed paths out of provisioning XML in one pass. readProvisioningFiles settles the
 * encoding, converts UTF-16 to UTF-8 when needed, and runs the parser over a handler that appends
 * to the caller's vector. The handler's only state is a nesting depth, so start and end elements
 * must count the same names.
 */
#include "model/provisioning_document.h"

#include <string>

#include "core/format_text.h"
#include "core/text_traits.h"
#include "model/xml_reader.h"

namespace zet::model {
namespace {

// A missing attribute leaves value untouched, so the caller's empty string stays empty.
bool attributeValue(const XmlAttributes& attributes, const char* name, CString& value) {
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, name)) {
      value = attribute.value;
      return true;
    }
  }
  return false;
}

class ProvisioningHandler : public XmlHandler {
 public:
  explicit ProvisioningHandler(std::vector<CString>& paths) : paths_(paths) {}

  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString&) override {
    if (!nameEquals(name, "characteristic")) return true;
    CString type, translation;
    attributeValue(attributes, "type", type);
    if (core::compareNoCase(type, u"FileOperation") == 0) {
      if (depth_ > 0) return false;
      depth_ = 1;
      return true;
    }
    if (depth_ == 0) return true;
    // Skipped "Delete" entries count too, because endElement steps back for every
    // "characteristic". Block 1, entry 2, entry closed 1, block closed 0.
    ++depth_;
    if (attributeValue(attributes, "translation", translation) && core::compareNoCase(type, u"Delete") != 0)
      paths_.push_back(type);
    return true;
  }

  bool endElement(const XmlNameRange& name) override {
    if (depth_ > 0 && nameEquals(name, "characteristic")) --depth_;
    return true;
  }

 private:
  std::vector<CString>& paths_;
  int depth_ = 0;  // nesting inside the file-operation block; 0 outside it
};

// The UTF-8 text of a UTF-16LE document; empty when it is ill-formed.
std::string utf8OfUtf16(const std::vector<uint8_t>& document) {
  std::u16string units;
  std::size_t start = document[0] == 0xFF && document[1] == 0xFE ? 2 : 0;
  // Low byte first: 3C 00 becomes 0x003C. An odd last byte is dropped.
  for (std::size_t at = start; at + 1 < document.size(); at += 2)
    units.push_back(static_cast<char16_t>(document[at] | (document[at + 1] << 8)));
  int length = static_cast<int>(units.size());
  // The first call only measures; the second fills the buffer.
  int needed = core::utf16ToUtf8(units.data(), length, nullptr, 0);
  if (needed <= 0) return std::string();
  std::string text(static_cast<std::size_t>(needed), '\0');
  core::utf16ToUtf8(units.data(), length, &text[0], needed);
  return text;
}

}  // namespace

bool readProvisioningFiles(const std::vector<uint8_t>& document, std::vector<CString>& paths) {
  ProvisioningHandler handler(paths);
  // The size test also covers utf8OfUtf16, which reads the first two bytes unchecked.
  bool wide = document.size() >= 2 && (document[1] == 0 || (document[0] == 0xFF && document[1] == 0xFE));
  if (!wide) return parseXmlBuffer(document.data(), document.size(), handler);
  std::string text = utf8OfUtf16(document);
  return parseXmlBuffer(text.data(), text.size(), handler);
}

}  // namespace zet::model
