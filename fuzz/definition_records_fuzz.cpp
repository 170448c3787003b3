// Feeds arbitrary bytes to the readers of the small definition records: the
// installer information, a requirement's description and a custom page
// with its layout; and splits them into a file name and a language pattern
// for the pattern matcher. A custom page that was read must write a
// document that reads back, and whose output then no longer changes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "model/custom_page.h"
#include "model/data_stream.h"
#include "model/installer_info.h"
#include "model/language_template.h"
#include "model/prerequisite_records.h"
#include "model/xml_reader.h"
#include "model/xml_writer.h"

namespace {

using namespace zet::model;

// Reads the attributes of "CustomPage" into the page and hands every
// other element to the page reader, as the definition reader does.
class PageHandler : public XmlHandler {
 public:
  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString& text) override {
    if (nameEquals(name, "CustomPage")) return page.readXml(attributes);
    return reader.startElement(name, attributes, text);
  }
  bool endElement(const XmlNameRange& name) override {
    return nameEquals(name, "CustomPage") || reader.endElement(name);
  }

  CustomPageRecord page;
  CustomPageReader reader{&page};
};

std::vector<uint8_t> writePage(const CustomPageRecord& page) {
  std::vector<uint8_t> bytes;
  MemoryStream stream(bytes);
  XmlWriter writer(&stream, false);
  page.writeXml(writer);
  writer.flush();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zet::fuzz::silenceLog();
  const std::vector<uint8_t> bytes(data, data + size);

  InstallerInfo info;
  info.load(bytes);
  RequirementCheck check;
  RequirementsReader::parse(check, bytes);

  PageHandler first;
  if (parseXmlBuffer(data, size, first) && !first.page.name().IsEmpty()) {
    // No text that was read holds a NUL, so whatever was read writes a
    // document that reads back; from the second write on nothing changes.
    const std::vector<uint8_t> written = writePage(first.page);
    PageHandler second;
    if (!parseXmlBuffer(written.data(), written.size(), second)) abort();
    // Reading and writing are deterministic: once the second write is the
    // first, a third is the same too.
    const std::vector<uint8_t> rewritten = writePage(second.page);
    PageHandler third;
    if (rewritten != written &&
        (!parseXmlBuffer(rewritten.data(), rewritten.size(), third) || writePage(third.page) != rewritten)) {
      abort();
    }
  }

  // The first half as a file name, the second as its pattern.
  std::u16string name;
  std::u16string pattern;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    (i < size / 2 ? name : pattern).push_back(unit);
  }
  uint16_t id = 0;
  matchLanguagePattern(CString(name), CString(pattern), id);
  return 0;
}
