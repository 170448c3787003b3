#include "packages/package_text.h"

#include "core/log.h"
#include "packages/entry_decoders.h"
#include "packages/extract_targets.h"
#include "packages/package_stream_parser.h"
#include "platform/file_handle.h"

namespace zet::packages {
namespace {

// Runs the decoding into a parser whose target collects the first file's
// text. The collector refuses the files after it, which ends the decoding
// with a failure: the text counts once its file arrived whole.
template <class Decode>
uint32_t collectText(platform::PlatformServices& services, CString& text, Decode decode) {
  text.Empty();
  TextCollector collector;
  PackageStreamParser parser(nullptr, collector, services);
  parser.disablePathExpansion();
  decode(parser);
  if (!collector.isDone()) return 0;
  text = collector.text();
  return static_cast<uint32_t>(text.GetLength());
}

}  // namespace

uint32_t extractLicenseText(const std::shared_ptr<platform::PlatformServices>& services, const CString& packagePath,
                            CString& text) {
  text.Empty();
  platform::FileHandle file;
  uint64_t size = 0;
  if (!file.openForRead(services, packagePath) || !services->getOpenFileSize(file.get(), size)) {
    core::logWide(u"Cannot open the package %s", packagePath);
    return 0;
  }
  const uint32_t length = collectText(*services, text, [&](PackageStreamParser& parser) {
    decodeLzmaToSink(*services, file.get(), size, parser);
  });
  if (length == 0) core::logWide(u"No text in the package %s", packagePath);
  return length;
}

uint32_t extractPackageToMemory(PackageArchive& resources, const CString& entryName, CString& text) {
  const uint32_t length = collectText(resources.services(), text, [&](PackageStreamParser& parser) {
    resources.extractEntry(entryName, parser);
  });
  if (length == 0) core::logWide(u"No text in the package entry %s", entryName);
  return length;
}

}  // namespace zet::packages
