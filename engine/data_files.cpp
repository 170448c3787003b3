// The files an installation leaves for later runs: the installed-product
// record "InstalledLog.xml" and the copy of the definition "data.xml" in the
// program's data folder, "_config.xml" and "_install.xml" in the
// installation folder, and the kept installer ("setup.exe" with a reduced
// "setup.tires"). Each is written under a temporary name and renamed into
// place, so that a run that dies leaves the old file or the new one.
#include "engine/install_engine.h"

#include <algorithm>
#include <set>

#include "core/log.h"
#include "core/path_text.h"
#include "core/version.h"
#include "engine/admin_log.h"
#include "engine/engine_helpers.h"
#include "engine/installer.h"
#include "engine/rollback_journal.h"
#include "engine/state_file.h"
#include "engine/theme.h"
#include "model/data_stream.h"
#include "model/installer_info.h"
#include "model/platform_id.h"
#include "model/xml_writer.h"
#include "os/module.h"
#include "packages/package_archive_writer.h"
#include "packages/package_streams.h"
#include "platform/device_folders.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"
#include "platform/storages.h"

namespace zet::engine {
namespace {

constexpr char16_t kInstalledLogName[] = u"InstalledLog.xml";
constexpr char16_t kDataFileName[] = u"data.xml";
constexpr char16_t kInstallFileName[] = u"_install.xml";
constexpr char16_t kSetupName[] = u"setup.exe";
constexpr char16_t kPackageName[] = u"setup.tires";

// The entries of the installer's own package that every kept copy needs,
// each copied when present.
constexpr const char16_t* kKeptEntries[] = {u"Data", u"ExtraData/ReqInfo", u"ExtraData/Redist/RedistInfo"};
constexpr char16_t kCustomActionPrefix[] = u"CustomAction/";
// A copy kept for the target shows the same theme and banners. All of them
// are kept: the screen a maintenance run meets is not known from the
// platform alone, and a missing theme would leave its pages bare.
constexpr const char16_t* kLookPrefixes[] = {u"Theme", u"Welcome", u"Banners/"};
// The copy kept beside a desktop installer for devices runs on the desktop.
constexpr int32_t kDesktopInstallerMask = 0x10;

bool writeXmlDocument(platform::PlatformServices& services, const CString& path,
                      const std::function<void(model::XmlWriter&)>& body) {
  std::vector<uint8_t> bytes;
  {
    model::MemoryStream stream(bytes);
    model::XmlWriter writer(&stream, false);
    body(writer);
    writer.flush();
    if (writer.hasFailed()) return false;
  }
  return writeStateFile(services, path, bytes);
}

// The package entries of the license agreement: those of the license node
// and of every node below it ("ExtraData/EULA/English"), so that a removal
// or repair from the kept copy still has its license.
void collectLicenseEntries(const model::FeatureNode& node, std::set<CString>& names) {
  names.insert(node.fullName());
  for (int i = 0; i < node.getChildCount(); ++i) collectLicenseEntries(*node.getChild(i), names);
}

bool startsWith(const CString& name, const char16_t* prefix) {
  const CString wanted(prefix);
  return name.Left(wanted.GetLength()) == wanted;
}

// The "InstallerInfo" of the kept copy: what it installs, and whether it
// runs on a controller (a copy for a platform other than Windows does). It
// stays the kind of installer this one is.
std::vector<uint8_t> keptInstallerInfo(int32_t installerKind, int32_t platformId, bool deviceInstaller) {
  model::InstallerInfo info;
  info.setInstallerKind(installerKind);
  if (deviceInstaller) {
    info.setInstallerPlatform(model::kInstallerPlatformPC);
    info.setTargetPlatforms(kDesktopInstallerMask);
  } else {
    info.setInstallerPlatform(model::isWindowsPlatform(platformId) ? model::kInstallerPlatformPC
                                                                   : model::kInstallerPlatformController);
    info.setTargetPlatforms(model::platformMask(platformId));
  }
  std::vector<uint8_t> bytes;
  info.save(bytes);
  return bytes;
}

}  // namespace

bool InstallEngine::saveInstalledLog() {
  const int32_t mode = installer_.pageSequence().runMode();
  if (mode == kModeRepairMissing || mode == kModeRepair) return true;
  model::InstalledProduct& product = *installer_.getInstalledProduct();
  product.setDefaultInstallerVersions();
  product.setDailyBuild(installer_.isDailyBuild());
  // A run that installed the update server's packages is at the bulletin's
  // revision, and the next run must not offer that revision again.
  product.setRevisionNumber(installer_.getNewestVersion(true));
  product.setProgramName(installer_.getProgramName());
  product.setProgramVersion(installer_.projectSettings().programVersion());
  product.setPlatform(installer_.getTargetPlatform());
  product.setInstalledForAllUsers(installer_.isForAnyone());
  product.setTargetFolder(installer_.getTargetFolder());
  // The device names no volume of its own: the storage holding the program stands for it.
  product.setVolumeInfo(platform::storageRootOfPath(*targetServices_, installer_.getTargetFolder(), false));
  product.setLanguage(installer_.getLanguageId(), installer_.getLanguageName());
  // The agreement accepted now is not asked for again by the next run.
  if (installer_.getEula()) product.setEula(installer_.getEula());
  installer_.definition().copyPersistentTo(product);
  const CString folder = installer_.getProgramDataFolder();
  const CString path = platform::combinePath(folder, kInstalledLogName);
  const bool written =
      platform::createFolderPath(*targetServices_, folder) &&
      writeStateFile(*targetServices_, path, [&product](model::DataStream& stream) { return product.writeXml(stream); });
  adminLogFileCreated(path, written, false);
  return written || failedToWrite(path);
}

CString InstallEngine::definitionCopyPath() const {
  return platform::combinePath(installer_.getProgramDataFolder(), kDataFileName);
}

bool InstallEngine::saveDataFiles() {
  // Installed features stayed that are newer than this installer's: the
  // kept definition describes them, and must stay able to repair them.
  if (!installer_.keptNewerRecords().empty()) {
    adminLog(u"The kept data.xml stays: it describes installed features newer than this installer's");
    return true;
  }
  model::InstallDataDocument& definition = installer_.definition();
  definition.projectSettings().setRevisionNumber(installer_.getNewestVersion(true));
  const CString folder = installer_.getProgramDataFolder();
  const CString path = definitionCopyPath();
  bool unchanged = false;
  const bool written = platform::createFolderPath(*targetServices_, folder) &&
                       updateStateFile(
                           *targetServices_, path,
                           [&definition](model::DataStream& stream) { return definition.writeXml(stream, false); },
                           unchanged);
  if (unchanged) return true;
  adminLogFileCreated(path, written, false);
  return written || failedToWrite(path);
}

// A record the next run cannot read makes the run a failure: what it did
// would be done without anyone knowing.
bool InstallEngine::failedToWrite(const CString& path) {
  adminLogSection(u"Failed to write " + path);
  installer_.noteFailureReason(u"Cannot write " + core::getFileName(path) +
                               u" in the program's data folder: the installation is not recorded as it is");
  return false;
}

bool InstallEngine::writeConfigFile() {
  if (installer_.getLanguageId() == 0) return true;
  const CString path = platform::combinePath(installer_.getTargetFolder(), kConfigFileName);
  std::vector<uint8_t> document;
  const bool written = installer_.saveThemeAndLanguage(document) && writeStateFile(*targetServices_, path, document);
  if (!written) adminLogSection(u"Failed to write " + path);
  return written;
}

bool InstallEngine::writeInstallFile() {
  const CString path = platform::combinePath(installer_.getTargetFolder(), kInstallFileName);
  const CString setup = platform::combinePath(installer_.getProgramDataFolder(), u"Setup.exe");
  const bool written = writeXmlDocument(*targetServices_, path, [&setup](model::XmlWriter& writer) {
    writer.openElement("data");
    writer.openElement("Path");
    writer.text(setup.c_str());
    writer.closeElement("Path");
    writer.closeElement("data");
  });
  if (!written) adminLogSection(u"Failed to write " + path);
  return written;
}

// The installer's files in the installation folder, and the folder itself
// when they leave it empty, unless it is one of the device's own.
std::vector<std::pair<CString, bool>> InstallEngine::installationLeftovers() {
  const CString target = core::removeTrailingSeparator(installer_.getTargetFolder());
  std::vector<std::pair<CString, bool>> leftovers = {{platform::combinePath(target, kConfigFileName), false},
                                                     {platform::combinePath(target, kInstallFileName), false}};
  if (!platform::DeviceFolders(*targetServices_).protects(target)) leftovers.emplace_back(target, false);
  return leftovers;
}

bool InstallEngine::removeDataFolders() {
  const CString folder = core::removeTrailingSeparator(
      installer_.options().forMobile ? installer_.getInstallerDataFolder() : installer_.getProgramDataFolder());
  if (folder.IsEmpty()) return true;
  // The definition names the folder (its program's id): only a folder of
  // its own below the installers' folder is swept, never the installers'
  // folder itself nor whatever a ".." in the id reaches.
  CString installers;
  targetServices_->getInstallerFolder(installers);
  if (!core::isInFolder(folder.view(), installers.view()) || core::isSamePath(folder, installers)) {
    const CString normal = core::normalDevicePath(folder.view());
    noteFailure(u"Installation failed. Refusing to remove the data folder " + (normal.IsEmpty() ? folder : normal) +
                u": it is not a folder of " + installer_.getProgramName() + u" alone");
    return false;
  }
  if (targetServices_->isLink(folder)) {
    // The files a linked data folder shows are where it points, not the
    // program's: the link alone goes. The copies the removal kept for a
    // rollback lie behind it and are no longer wanted: they go first, or
    // they would stay where the link pointed.
    rollbackData_->targetFiles().deleteFolder();
    platform::deleteFolderTree(*targetServices_, folder, nullptr);
    for (const auto& [path, tree] : installationLeftovers()) dropPath(*targetServices_, path, tree);
    return true;
  }
  const CString record = platform::combinePath(folder, kInstalledLogName);
  // What goes with the record, and whether it goes as a whole tree (an
  // installation folder goes only when empty).
  std::vector<std::pair<CString, bool>> leftovers = installationLeftovers();
  std::unique_ptr<platform::FileFinderEntry> entry;
  if (targetServices_->createFileFinder(folder, entry)) {
    do {
      const CString file = platform::combinePath(folder, entry->name());
      // A link in it goes itself, whatever it points to.
      if ((!entry->isFolder() || entry->isLink()) && !core::isSamePath(file, record)) {
        leftovers.emplace_back(file, false);
      }
    } while (entry->next());
    entry.reset();
  }
  const CString packages = installer_.packageCache().folder().IsEmpty() ? platform::combinePath(folder, u"Packages")
                                                                        : installer_.packageCache().folder();
  leftovers.emplace_back(platform::combinePath(folder, u"lng"), true);
  leftovers.emplace_back(packages, true);
  // The record goes first, and a removal that dies after it leaves the
  // rest to the next run, from the journal in the program's data folder.
  const bool journaled = !installer_.options().forMobile;
  if (journaled) {
    for (const auto& [path, tree] : leftovers) rollbackData_->targetFiles().journal().noteDropped(path, tree);
  }
  // A record left behind would tell the next run the program is still there.
  if (targetServices_->pathExists(record, nullptr) && !platform::deleteFileClearingReadOnly(*targetServices_, record)) {
    adminLogSection(u"Cannot delete " + record);
    installer_.noteFailureReason(CString(u"Cannot delete ") + kInstalledLogName +
                                 u" in the program's data folder: the program stays recorded as installed");
    return false;
  }
  for (const auto& [path, tree] : leftovers) dropPath(*targetServices_, path, tree);
  // What the removal set aside is not wanted once the record is gone; the
  // data folder then goes with its parent, unless the user put something there.
  if (journaled) rollbackData_->targetFiles().deleteFolder();
  if (targetServices_->removeDirectory(folder)) targetServices_->removeDirectory(core::getParentFolder(folder));
  return true;
}

void InstallEngine::keepInstallerCopy(bool withUninstaller) {
  const int32_t mode = installer_.pageSequence().runMode();
  if (mode == kModeNewInstallation || mode == kModeOlderInstallation) {
    if (rollbackData_->isAvailable() && withUninstaller) {
      rollbackData_->targetFiles().saveInstallerFiles(installer_.getProgramDataFolder());
    }
    copyInstallerStub(installer_.getProgramDataFolder(), installer_.getTargetPlatform(), false);
  }
  if (!installer_.isWindowsTarget() && !installer_.isControllerInstaller()) {
    copyInstallerStub(installer_.getInstallerDataFolder(), installer_.getTargetPlatform(), true);
  }
}

bool InstallEngine::copyInstallerStub(const CString& folder, int32_t platformId, bool deviceInstaller) {
  if (platformId == model::kPlatformWin64) platformId = model::kPlatformWin32;
  if (!platform::createFolderPath(*targetServices_, folder)) return false;
  const CString packagePath = platform::combinePath(folder, kPackageName);
  // A run from the kept copy reads this very package: it stays as it is.
  if (core::isSamePath(archive_.path(), packagePath)) {
    adminLog(u"The installer runs from its kept copy, which stays as it is");
    return true;
  }
  bool ok = true;
  std::vector<uint8_t> executable;
  const CString modulePath = os::getModuleFileName();
  const bool ownModule = installer_.options().emptyInstaller && platformId == installer_.getRunningPlatform() &&
                         !modulePath.IsEmpty() && platform::readFileToBuffer(*inputServices_, executable, modulePath);
  if (!ownModule) {
    executable.clear();
    archive_.extractEntryToBuffer(u"DeviceInstaller_" + model::platformName(platformId, true), executable);
  }
  if (!executable.empty()) {
    ok = writeStateFile(*targetServices_, platform::combinePath(folder, kSetupName), executable) && ok;
  }

  // The reduced package: raw copies of the entries maintenance runs need.
  const CString written = stateFileNewName(packagePath);
  recoverStateFile(*targetServices_, packagePath);
  auto output = std::make_shared<packages::FileOutputStream>();
  if (!platform::writeBufferToFile(*targetServices_, {}, written) || !output->open(targetServices_, written)) {
    adminLogSection(u"Failed to write " + packagePath);
    return false;
  }
  packages::PackageArchiveWriter writer(output, output->position());
  int error = 0;
  bool copied = true;
  std::set<CString> added;
  // A missing or damaged entry is left out; a failed write fails the copy.
  auto copyEntry = [&](const CString& name) {
    if (!added.insert(name).second || !copied) return;
    copied = writer.addRawEntryOf(archive_, name, error) || error != packages::kPackageWriteFailed;
  };
  auto copyEntriesStartingWith = [&](const char16_t* prefix) {
    for (std::size_t i = 0; i < archive_.entryCount(); ++i) {
      const CString name = archive_.entryAt(i).name;
      if (startsWith(name, prefix)) copyEntry(name);
    }
  };

  for (const char16_t* name : kKeptEntries) copyEntry(name);
  // A removal or repair from the kept copy still shows the license.
  std::set<CString> licenseEntries;
  if (const auto license = installer_.definition().getEulaNode()) collectLicenseEntries(*license, licenseEntries);
  for (const CString& name : licenseEntries) copyEntry(name);
  if (!deviceInstaller && platformId == model::kPlatformWin32) copyEntriesStartingWith(kCustomActionPrefix);
  if (copied) {
    std::vector<uint8_t> info = keptInstallerInfo(installer_.installerInfo().installerKind(), platformId, deviceInstaller);
    packages::MemoryInputStream input(info);
    copied = writer.addEntry(u"InstallerInfo", static_cast<uint32_t>(packages::PackageMethod::Stored), input,
                             info.size(), error);
  }
  if (!deviceInstaller) {
    for (const char16_t* prefix : kLookPrefixes) copyEntriesStartingWith(prefix);
  }
  // The languages the kept copy can offer are those of the main feature.
  std::shared_ptr<model::FeatureNode> mainFeature;
  if (installer_.definition().findMainFeature(mainFeature) && mainFeature) {
    for (int i = 0; i < mainFeature->getChildCount(); ++i) {
      copyEntry(CString::Formatted(u"Translation_%d", static_cast<int>(mainFeature->getChild(i)->localeId())));
    }
  }
  copyEntry(u"TranslationMap");
  copied = writer.finish(error) && copied;
  if (!copied || !replaceStateFile(*targetServices_, packagePath)) {
    targetServices_->deleteFile(written);
    adminLogSection(u"Failed to write " + packagePath);
    return false;
  }
  return ok;
}

}  // namespace zet::engine
