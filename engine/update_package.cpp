// The newer installer the update bulletin offers for the installed product:
// finding it, deciding whether it is newer than this one, remembering where
// it is saved, and starting it once it arrived.
//
// The installer comes over plain HTTP from an address the bulletin gives,
// so it is trusted only as far as the bulletin: its file name is reduced to
// one harmless path component, and the saved file is started only when its
// size and SHA-1 are the bulletin's.
#include "core/format_text.h"
#include "core/path_text.h"
#include "engine/admin_log.h"
#include "engine/installer.h"
#include "model/safe_file_name.h"
#include "platform/file_handle.h"
#include "platform/file_operations.h"

namespace zet::engine {
namespace {

constexpr char16_t kExecutableExtension[] = u".exe";
// Characters a file name of the device cannot hold.
constexpr char16_t kForbiddenInName[] = u"\\/:*?\"<>|";

bool endsWithNoCase(const CString& text, const CString& end) {
  return text.GetLength() >= end.GetLength() && core::compareNoCase(text.Right(end.GetLength()), end) == 0;
}

}  // namespace

CString safeInstallerFileName(const CString& url) {
  CString name = url;
  const int query = name.FindOneOf(u"?#");
  if (query >= 0) name = name.Left(query);
  name.Replace(u'\\', u'/');
  const int slash = name.ReverseFind(u'/');
  if (slash >= 0) name = name.Mid(slash + 1);
  for (int i = 0; i < name.GetLength(); ++i) {
    const char16_t c = name[i];
    if (c < 0x20 || c == 0x7F || CString(kForbiddenInName).Find(c) >= 0) name.SetAt(i, u'_');
  }
  // Leading dots would hide the file or name a folder above.
  name.TrimLeft(u". ");
  name.TrimRight(u". ");
  if (name.IsEmpty()) name = u"NewInstaller";
  if (!endsWithNoCase(name, kExecutableExtension)) name += kExecutableExtension;
  return model::isSafeFileName(name) ? name : CString(u"NewInstaller.exe");
}

bool Installer::findUpdatePackage(std::shared_ptr<model::BulletinVersion>& version, int& index, bool& exact) const {
  return model::findUpdatePackage(*this, version, index, exact);
}

// A full installer of the version this installer installs, or of an older
// one, is no update: offering it would downgrade the product, and the
// installer it starts would find the same offer again.
bool Installer::findNewerUpdatePackage(const model::FullInstaller*& package,
                                       std::shared_ptr<model::BulletinVersion>& version, bool& exact) const {
  int index = 0;
  if (!findUpdatePackage(version, index, exact)) return false;
  if (!(projectSettings().programVersion() < version->ver)) return false;
  package = &version->fullInstallerAt(index);
  return true;
}

bool Installer::hasUpdatePackage() const {
  const model::FullInstaller* package = nullptr;
  std::shared_ptr<model::BulletinVersion> version;
  bool exact = false;
  return findNewerUpdatePackage(package, version, exact);
}

std::shared_ptr<model::EmptyInstaller> Installer::findNewerEmptyInstaller() const {
  const auto bulletin = getBulletin();
  if (!bulletin) return nullptr;
  auto record = bulletin->findEmptyInstaller(getRunningPlatform());
  // Without an address or a digest the file could not be fetched and checked.
  if (!record || record->url.IsEmpty() || record->digest.IsEmpty()) return nullptr;
  return record->revision > model::ProjectSettings::buildStamp() ? record : nullptr;
}

bool Installer::getUpdatePackageVersion(CString& versionText, uint64_t& size) const {
  const model::FullInstaller* package = nullptr;
  std::shared_ptr<model::BulletinVersion> version;
  bool exact = false;
  if (!findNewerUpdatePackage(package, version, exact)) return false;
  versionText = version->ver.toString();
  size = static_cast<uint64_t>(package->size);
  return true;
}

CString Installer::getUpdatePackageFileName() const {
  const model::FullInstaller* package = nullptr;
  std::shared_ptr<model::BulletinVersion> version;
  bool exact = false;
  return findNewerUpdatePackage(package, version, exact) ? safeInstallerFileName(package->url) : CString();
}

bool Installer::storeUpdatePackageInfo(const CString& path) {
  const model::FullInstaller* package = nullptr;
  std::shared_ptr<model::BulletinVersion> version;
  bool exact = false;
  if (!findNewerUpdatePackage(package, version, exact)) return false;
  updatePackage_.versionText = version->ver.toString();
  updatePackage_.url = package->url;
  updatePackage_.size = static_cast<uint64_t>(package->size);
  updatePackage_.digest = package->digest;
  updatePackage_.path = path;
  pageSequence_->build(kModeNewInstaller);
  adminLog(u"The installer of version " + updatePackage_.versionText + u" is saved as " + path);
  return true;
}

void Installer::getUpdatePackageFields(CString& url, uint32_t& size, CString& digest) const {
  url = updatePackage_.url;
  // The bulletin gives the size as a 32-bit number.
  size = static_cast<uint32_t>(updatePackage_.size);
  digest = updatePackage_.digest;
}

bool Installer::isStoredUpdatePackageIntact() const {
  const StoredUpdatePackage& package = updatePackage_;
  if (package.path.IsEmpty() || package.digest.IsEmpty()) return false;
  {
    // The bulletin names the size too: a file of another size is refused before hashing it.
    platform::FileHandle file;
    uint64_t size = 0;
    if (!file.openForRead(inputServices_, package.path) || !inputServices_->getOpenFileSize(file.get(), size) ||
        size != package.size) {
      return false;
    }
  }
  return platform::fileSha1Text(*inputServices_, package.path) == package.digest;
}

bool Installer::relaunchWithoutInstanceCheck() {
  relaunchFailed_ = true;
  if (!isStoredUpdatePackageIntact()) {
    adminLogSection(u"The new installer at " + updatePackage_.path + u" is not the one the bulletin names");
    // A refused file must not be started later by someone else either.
    inputServices_->deleteFile(updatePackage_.path);
    noteFailureReason(u"The downloaded installer was refused: it is not the one the bulletin names");
    return false;
  }
  // An unattended run hands its own options on, so that the new installer
  // finishes the run the way it was asked for.
  CString arguments = u"dont_check_unique_instance";
  if (options_.silent) arguments = buildCommandLine(arguments, false, 0, CString(), false);
  os::ProcessInformation information;
  if (!inputServices_->createProcess(updatePackage_.path, arguments, 0, information)) {
    adminLogSection(u"Cannot start the new installer " + updatePackage_.path);
    // What does not start is no installer: it must not wait for another try.
    inputServices_->deleteFile(updatePackage_.path);
    noteFailureReason(u"The downloaded installer does not start: it is no installer for this device");
    return false;
  }
  os::closeHandle(information.process);
  os::closeHandle(information.thread);
  relaunchFailed_ = false;
  adminLog(u"Started the new installer " + updatePackage_.path + u" " + arguments);
  return true;
}

}  // namespace zet::engine
