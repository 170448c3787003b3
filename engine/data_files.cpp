// The files an installation leaves for later runs: the installed-product
// record "InstalledLog.xml" in the program's data folder, and (not made
// yet) the copy of the definition, the configuration files of the
// installation folder and the copy of the installer.
#include "engine/install_engine.h"

#include "engine/admin_log.h"
#include "engine/installer.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::engine {

void InstallEngine::saveInstalledLog() {
  const int32_t mode = installer_.pageSequence().runMode();
  if (mode == kModeRepairMissing || mode == kModeRepair) return;
  model::InstalledProduct& product = *installer_.getInstalledProduct();
  product.setDefaultInstallerVersions();
  product.setDailyBuild(installer_.isDailyBuild());
  product.setProgramName(installer_.getProgramName());
  product.setProgramVersion(installer_.projectSettings().programVersion());
  product.setPlatform(installer_.getTargetPlatform());
  product.setInstalledForAllUsers(installer_.isForAnyone());
  product.setTargetFolder(installer_.getTargetFolder());
  product.setLanguage(installer_.getLanguageId(), installer_.getLanguageName());
  // The agreement accepted now is not asked for again by the next run.
  if (installer_.getEula()) product.setEula(installer_.getEula());
  std::vector<uint8_t> bytes;
  product.writeXml(bytes);
  const CString folder = installer_.getProgramDataFolder();
  const CString path = platform::combinePath(folder, u"InstalledLog.xml");
  const bool written =
      platform::createFolderPath(*targetServices_, folder) && platform::writeBufferToFile(*targetServices_, bytes, path);
  adminLogFileCreated(path, written, false);
}

void InstallEngine::saveDataFiles() {}

void InstallEngine::keepInstallerCopy(bool) {}

void InstallEngine::removeDataFolders() {}

}  // namespace zet::engine
