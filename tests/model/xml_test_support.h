// A handler that records what the XML reader reports, and a writer helper
// that gives the finished document as text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/xml_reader.h"
#include "model/xml_writer.h"

namespace zet::model::test {

struct RecordedElement {
  std::string name;
  std::vector<std::pair<std::string, CString>> attributes;
  CString text;
};

class RecordingHandler : public XmlHandler {
 public:
  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString& text) override;
  bool endElement(const XmlNameRange& name) override;

  std::vector<RecordedElement> elements;  // in document order of their starts
  std::vector<std::string> events;        // "<name" and "/name"
  std::size_t refuseStartAt = SIZE_MAX;   // index of the start to answer false
};

// Runs the writer over a fresh memory stream and returns the bytes.
std::string writeDocument(bool withByteOrderMark, const std::function<void(XmlWriter&)>& body);

bool parseText(const std::string& document, XmlHandler& handler);

// Parses the document and hands the attributes of every start element to
// the reader; false when the document is refused or the reader answers false.
bool readAttributes(const std::string& document, const std::function<bool(const XmlAttributes&)>& reader);

// The document without its declaration line.
std::string withoutDeclaration(const std::string& document);

// Runs xmllint --noout over the document; true when it accepts it.
bool xmllintAccepts(const std::string& document);

}  // namespace zet::model::test
