/*
 * Collects the name lists of prerequisite records and fills a requirement record from its XML
 * document. The reader runs a handler over the bytes, and the handler writes straight into the
 * caller's record as elements start. A parse that fails late can therefore leave earlier values in
 * the record, and a second parse adds to the parameters already there.
 */
#include "model/prerequisite_records.h"

#include "model/xml_reader.h"

namespace zet::model {
namespace {

int appendName(std::vector<CString>& list, const CString& name) {
  if (!name.IsEmpty()) list.push_back(name);
  return static_cast<int>(list.size());
}

class RequirementsHandler : public XmlHandler {
 public:
  explicit RequirementsHandler(RequirementCheck& record) : record_(record) {}

  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString& text) override {
    if (nameEquals(name, "Requirement")) return readRequirement(attributes);
    if (nameEquals(name, "Parameter")) record_.addParameter(text);
    return true;
  }
  bool endElement(const XmlNameRange&) override { return true; }

 private:
  bool readRequirement(const XmlAttributes& attributes) {
    CString fullName;
    // An element without "Platforms" applies everywhere: this -1 replaces the desktop default that
    // the record was created with.
    int32_t platforms = kAllPlatformsMask;
    for (const XmlAttribute& attribute : attributes) {
      if (nameEquals(attribute.name, "FullName")) {
        fullName = attribute.value;
      } else if (nameEquals(attribute.name, "Platforms")) {
        platforms = parsePlatformMask(attribute.value);
      }
    }
    // Checked before the record is touched, so a refused element changes neither its prompt nor
    // its platforms.
    if (fullName.IsEmpty()) return false;
    record_.setPrompt(fullName);
    record_.setPlatforms(platforms);
    return true;
  }

  RequirementCheck& record_;
};

}  // namespace

int RequirementCheck::addParameter(const CString& parameter) { return appendName(parameters_, parameter); }

int Redistributable::addSupersede(const CString& name) { return appendName(supersedes_, name); }

int Redistributable::addDependency(const CString& name) { return appendName(dependencies_, name); }

CString Redistributable::getShortName() const { return shortName_.IsEmpty() ? displayName() : shortName_; }

bool RequirementsReader::parse(RequirementCheck& record, const std::vector<uint8_t>& bytes) {
  RequirementsHandler handler(record);
  return parseXmlBuffer(bytes.data(), bytes.size(), handler);
}

}  // namespace zet::model
