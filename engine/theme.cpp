#include "engine/theme.h"

#include <vector>

#include "engine/installer.h"
#include "platform/app_identity.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"
#include "platform/themes.h"

namespace zet::engine {

bool loadThemeBackground(Installer& installer) {
  packages::PackageArchive& package = installer.resourcePackage();
  std::vector<CString> suffixes;
  platform::screenClassSuffixes(suffixes);
  const CString scheme = platform::colourSchemeSuffix(installer.backgroundTheme());
  for (const CString& suffix : suffixes) {
    const CString entry = u"Theme" + suffix;
    if (package.findEntry(entry) < 0) continue;
    std::vector<uint8_t> bytes;
    const CString file =
        platform::combinePath(installer.getWorkingFolder(), u"bkgnd_Tarven" + suffix + scheme + u".bmp");
    if (!package.extractEntryToBuffer(entry, bytes) ||
        !platform::writeBufferToFile(*installer.getInputServices(), bytes, file)) {
      return false;
    }
  }
  platform::setImagesFolder(installer.getWorkingFolder());
  return true;
}

}  // namespace zet::engine
