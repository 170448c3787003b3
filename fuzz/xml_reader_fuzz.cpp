// Feeds arbitrary bytes to the XML reader, and to the registry section
// reader as one of its real handlers. What the writer makes of a registry
// that was read must read back, and from the second write on the output
// must stay the same (the first may still drop what the section cannot
// carry: an empty default value, text after a NUL).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "model/data_stream.h"
#include "model/registry_model.h"
#include "model/xml_reader.h"
#include "model/xml_writer.h"

namespace {

using namespace zet::model;

// Touches every name, attribute and text the reader hands out.
class TouchingHandler : public XmlHandler {
 public:
  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString& text) override {
    sum_ += name.length() + static_cast<std::size_t>(text.GetLength());
    for (const XmlAttribute& attribute : attributes) {
      sum_ += attribute.name.length() + static_cast<std::size_t>(attribute.value.GetLength());
      if (nameEquals(attribute.name, "Stop")) return false;
    }
    return true;
  }
  bool endElement(const XmlNameRange& name) override {
    sum_ += name.length();
    return true;
  }

 private:
  std::size_t sum_ = 0;
};

std::vector<uint8_t> writeRegistry(const RegistryRoots& roots) {
  std::vector<uint8_t> bytes;
  MemoryStream stream(bytes);
  XmlWriter writer(&stream, true);
  roots.writeXml(writer);
  writer.flush();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zet::fuzz::silenceLog();
  TouchingHandler handler;
  parseXmlBuffer(data, size, handler);

  RegistryRoots roots;
  if (!roots.readXml(data, size) || !roots.hasEntries()) return 0;
  std::vector<uint8_t> previous = writeRegistry(roots);
  for (int round = 0; round < 2; ++round) {
    RegistryRoots again;
    if (!again.readXml(previous.data(), previous.size())) std::abort();
    std::vector<uint8_t> next = writeRegistry(again);
    if (round == 1 && next != previous) std::abort();
    previous = std::move(next);
  }
  return 0;
}
