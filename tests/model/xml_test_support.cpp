/*
 * Lets XML tests work with plain strings: one helper collects what the writer produces, others
 * feed a string to the reader and its handler, and xmllint gives a second opinion from outside the
 * code under test.
 */
#include "tests/model/xml_test_support.h"

#include "tests/support/test_support.h"

namespace zet::model::test {

bool RecordingHandler::startElement(const XmlNameRange& name, const XmlAttributes& attributes,
                                    const CString& text) {
  // Compared before anything is recorded, so a refused start leaves no trace. With 2, the first
  // two starts are kept and the third is answered false.
  if (elements.size() == refuseStartAt) return false;
  RecordedElement element;
  element.name = std::string(name.view());
  for (const XmlAttribute& attribute : attributes) {
    element.attributes.emplace_back(std::string(attribute.name.view()), attribute.value);
  }
  element.text = text;
  elements.push_back(std::move(element));
  events.push_back("<" + std::string(name.view()));
  return true;
}

bool RecordingHandler::endElement(const XmlNameRange& name) {
  events.push_back("/" + std::string(name.view()));
  return true;
}

std::string writeDocument(bool withByteOrderMark, const std::function<void(XmlWriter&)>& body) {
  std::vector<uint8_t> bytes;
  MemoryStream stream(bytes);
  {
    // The inner block destroys the writer before the bytes are copied out.
    XmlWriter writer(&stream, withByteOrderMark);
    body(writer);
    writer.flush();
  }
  return std::string(bytes.begin(), bytes.end());
}

bool parseText(const std::string& document, XmlHandler& handler) {
  return parseXmlBuffer(document.data(), document.size(), handler);
}

namespace {

class AttributeHandler : public XmlHandler {
 public:
  explicit AttributeHandler(const std::function<bool(const XmlAttributes&)>& reader) : reader_(reader) {}
  bool startElement(const XmlNameRange&, const XmlAttributes& attributes, const CString&) override {
    return reader_(attributes);
  }
  bool endElement(const XmlNameRange&) override { return true; }

 private:
  // Only a reference, so the function must outlive the handler; in readAttributes it does, as the
  // handler is a local there.
  const std::function<bool(const XmlAttributes&)>& reader_;
};

}  // namespace

bool readAttributes(const std::string& document, const std::function<bool(const XmlAttributes&)>& reader) {
  AttributeHandler handler(reader);
  return parseText(document, handler);
}

// Without a line feed, find gives npos, npos + 1 wraps to 0, and the whole document comes back.
std::string withoutDeclaration(const std::string& document) { return document.substr(document.find('\n') + 1); }

bool xmllintAccepts(const std::string& document) {
  zet::test::TempDir dir;
  const std::string path = dir.file("document.xml");
  zet::test::writeHostFile(path, document);
  // Starts as a failure, so a command that sets no status doesn't count as acceptance.
  int status = -1;
  zet::test::runCommand("xmllint --noout " + zet::test::shellQuote(path) + " 2>&1", &status);
  return status == 0;
}

}  // namespace zet::model::test
