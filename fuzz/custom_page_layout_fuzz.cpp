// A custom page of the definition over arbitrary bytes (after a first byte
// that chooses the screen): its layout elements are read as the definition
// reader reads them, then laid out in the page's content area as the page
// dialog does. No control may start above the content area, and each must
// keep its height.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/installer.h"
#include "fuzz/fuzz_device.h"
#include "model/custom_page.h"
#include "model/xml_reader.h"
#include "platform/ce_platform_services.h"
#include "wizard/custom_page_layout.h"

namespace {

using namespace zet;

// Reads the attributes of "CustomPage" into the page and hands every
// other element to the page reader, as the definition reader does.
class PageHandler : public model::XmlHandler {
 public:
  bool startElement(const model::XmlNameRange& name, const model::XmlAttributes& attributes,
                    const CString& text) override {
    if (model::nameEquals(name, "CustomPage")) return page->readXml(attributes);
    return reader.startElement(name, attributes, text);
  }
  bool endElement(const model::XmlNameRange& name) override {
    return model::nameEquals(name, "CustomPage") || reader.endElement(name);
  }

  std::shared_ptr<model::CustomPageRecord> page = std::make_shared<model::CustomPageRecord>();
  model::CustomPageReader reader{page.get()};
};

// The installer whose path macros the texts are expanded with, on a device of its own.
engine::Installer& installer() {
  static const std::string& root = fuzz::fuzzDeviceRoot();
  static auto services = std::make_shared<platform::CePlatformServices>();
  static engine::Installer installer(engine::InstallerOptions(), services, services);
  (void)root;
  return installer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  if (size == 0) return 0;
  PageHandler handler;
  if (!model::parseXmlBuffer(data + 1, size - 1, handler)) return 0;
  // The four screens' content areas, and units of one to four pixels.
  static constexpr os::RECT kContents[] = {{0, 0, 240, 260}, {0, 0, 480, 560}, {0, 0, 640, 400}, {8, 30, 232, 300}};
  const os::RECT& content = kContents[data[0] & 3];
  const int32_t unitX = 1 + (data[0] >> 2 & 3);
  const int32_t unitY = 1 + (data[0] >> 4 & 3);
  wizard::CustomPageLayout layout(installer(), handler.page);
  layout.layout(content, unitX, unitY);
  for (const auto& [key, record] : layout.records()) {
    if (record.top < content.top || record.bottom <= record.top) std::abort();
  }
  return 0;
}
