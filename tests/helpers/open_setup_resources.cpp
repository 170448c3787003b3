// Opens its own resource package the way the installer does at start-up
// ("setup.tires" beside it, else the package appended to it) and prints
// the package's path and each entry as "name=content". Exit status 1, with
// the reader's error code, when no package opens.
#include <cstdio>
#include <vector>

#include "core/text_traits.h"
#include "packages/package_archive.h"
#include "platform/ce_platform_services.h"

int main() {
  zet::platform::CePlatformServices services;
  zet::packages::PackageArchive archive(services);
  int error = 0;
  if (!archive.openSetupResources(error)) {
    std::printf("error %d\n", error);
    return 1;
  }
  std::printf("%s\n", zet::core::toUtf8(archive.path().c_str()).c_str());
  for (std::size_t i = 0; i < archive.entryCount(); ++i) {
    const CString& name = archive.entryAt(i).name;
    std::vector<uint8_t> content;
    if (!archive.extractEntryToBuffer(name, content)) return 1;
    std::printf("%s=%.*s\n", zet::core::toUtf8(name.c_str()).c_str(), static_cast<int>(content.size()),
                reinterpret_cast<const char*>(content.data()));
  }
  return 0;
}
