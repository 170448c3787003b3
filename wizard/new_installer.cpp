#include "wizard/new_installer.h"

#include "core/translation_table.h"
#include "engine/admin_log.h"
#include "platform/path_functions.h"
#include "platform/storage_choice.h"

namespace zet::wizard {
namespace {

void warn(engine::Installer& installer, const char* text) {
  installer.getMessages()->showMessage(core::translate(text), engine::kSeverityWarning, true);
}

}  // namespace

bool saveNewInstaller(engine::Installer& installer) {
  CString version;
  uint64_t size = 0;
  if (!installer.getUpdatePackageVersion(version, size)) {
    engine::adminLogSection(u"The update bulletin offers no newer installer");
    return false;
  }
  CString folder;
  int code = platform::kSpaceUnknown;
  platform::chooseStorageForSize(*installer.getInputServices(), size, folder, code);
  switch (code) {
    case platform::kSpaceEnough:
      break;
    case platform::kSpaceTight:
      // Room enough for the installer, if not for much else; the run goes on.
      engine::adminLog(u"Little space is left on " + folder + u" beside the new installer");
      break;
    case platform::kSpaceTooSmall:
      warn(installer, "There is no enough space to store the installer.");
      return false;
    case platform::kSpaceNotWritable:
      warn(installer, "The folder you have selected is read only.");
      return false;
    default:
      warn(installer, "There is no disk where to store the installer.");
      return false;
  }
  return installer.storeUpdatePackageInfo(platform::combinePath(folder, installer.getUpdatePackageFileName()));
}

}  // namespace zet::wizard
