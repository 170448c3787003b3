// Reading what the resource package says about this installer: the
// definition, the installer configuration and the definitions of the merged
// projects.
#include "core/format_text.h"
#include "core/path_text.h"
#include "engine/admin_log.h"
#include "engine/installer.h"
#include "engine/theme.h"
#include "model/platform_id.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::engine {
namespace {

constexpr char16_t kSeparatePackageName[] = u"setup.tires";
constexpr char16_t kMergeProjectPrefix[] = u"MergeProjectData_";
constexpr int kMergeProjectPrefixLength = 17;

// A damaged entry is never used, even when its bytes would decode: the
// checksum is what tells a damaged package from a good one.
bool extractCheckedEntry(packages::PackageArchive& package, const CString& name, std::vector<uint8_t>& bytes,
                         int32_t& error) {
  int verifyError = 0;
  if (!package.verifyEntry(name, verifyError)) {
    error = verifyError == packages::kPackageChecksumMismatch ? kErrorCrc : kErrorLocatingResources;
    return false;
  }
  if (!package.extractEntryToBuffer(name, bytes)) {
    error = kErrorLocatingResources;
    return false;
  }
  return true;
}

}  // namespace

bool Installer::readInstallerInfo(const CString& packagePath, int32_t& error) {
  int openError = 0;
  const bool opened = packagePath.IsEmpty() ? resources_->openSetupResources(openError)
                                            : resources_->open(packagePath, openError);
  if (!opened) {
    error = openError;
    return false;
  }

  std::vector<uint8_t> bytes;
  bool definitionRead = false;
  CString lowerPath = resources_->path();
  lowerPath.MakeLower();
  if (lowerPath.Find(kSeparatePackageName) >= 0) {
    separatePackage_ = true;
    // A definition beside a stand-alone package replaces the packed one.
    const CString besidePackage = platform::combinePath(core::getParentFolder(resources_->path()), u"data.xml");
    if (inputServices_->pathExists(besidePackage, nullptr) &&
        platform::readFileToBuffer(*inputServices_, bytes, besidePackage)) {
      // The kept copy is the device's uninstaller: a copy of the definition
      // that a failing card cut or zeroed (which names no program) must not
      // stop it while its package holds the definition intact.
      definitionRead = definition_->parseXml(std::move(bytes)) && !getProgramName().IsEmpty();
      if (!definitionRead) {
        adminLogSection(u"The definition " + core::toBackslashes(besidePackage) +
                        u" is damaged: the one in the package is read instead");
        definition_ = std::make_unique<model::InstallDataDocument>();
        bytes.clear();
      }
    }
  }
  // The definition is read from bytes given away, so that its long texts
  // are not held twice over.
  if (!definitionRead) {
    if (!extractCheckedEntry(*resources_, u"Data", bytes, error)) return false;
    if (!definition_->parseXml(std::move(bytes))) {
      error = kErrorReadingResources;
      return false;
    }
  }

  if (!extractCheckedEntry(*resources_, u"InstallerInfo", bytes, error)) return false;
  if (!installerInfo_.load(bytes)) {
    error = kErrorReadingInstallerInfo;
    return false;
  }
  if (!loadMergeProjects()) {
    error = kErrorReadingResources;
    return false;
  }
  if (projectSettings().isTreatBq70AsKq40i()) model::setTreatBq70AsKq40i();
  savedProjectSettings_ = projectSettings();
  loadThemeBackground(*this);
  return true;
}

bool Installer::loadMergeProjects() {
  for (std::size_t i = 0; i < resources_->entryCount(); ++i) {
    const CString& name = resources_->entryAt(i).name;
    if (name.GetLength() <= kMergeProjectPrefixLength ||
        core::compareNoCase(name.Left(kMergeProjectPrefixLength), kMergeProjectPrefix) != 0) {
      continue;
    }
    const CString projectName = name.Mid(kMergeProjectPrefixLength);
    auto project = std::make_shared<model::InstallDataDocument>();
    std::vector<uint8_t> bytes;
    int32_t error = 0;
    if (!extractCheckedEntry(*resources_, name, bytes, error) || !project->parseXml(std::move(bytes))) return false;
    const model::ProjectSettings& settings = project->projectSettings();
    if (core::compareNoCase(settings.programName(), projectName) != 0 || settings.programUuid().IsEmpty()) {
      return false;
    }
    mergedProjects_.push_back(project);
  }
  return true;
}

}  // namespace zet::engine
