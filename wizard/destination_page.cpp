/*
 * Keeps the user's choice of destination and turns it into the installer's target folder, for
 * storages in one handler and for a desktop folder in the other. The last choices live in function
 * statics shared by all handlers. For storages the list must be loaded before an index is used,
 * because selectStorage and chosenIndex read the list of the last loadStorages. A worker thread
 * adds up the space on copies of the choice and publishes state and figure under lock_; it is
 * stopped by raising cancel_ and joining it.
 */
#include "wizard/destination_page.h"

#include "core/path_text.h"
#include "engine/admin_log.h"
#include "model/path_macros.h"
#include "platform/device_detection.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::wizard {
namespace {

// The location and the folder chosen last survive the page's handler.
CString& chosenLocation() {
  static CString location;
  return location;
}

CString& lastWin32Folder() {
  static CString folder;
  return folder;
}

constexpr char16_t kDesktopProgramFiles[] = u"<USERDEP_PROGRAM_FILES>";

}  // namespace

CString productFolderName(const engine::Installer& installer, bool desktop) {
  const model::ProjectSettings& settings = installer.projectSettings();
  // Some definitions give the whole folder; its last part names the product's.
  const CString name =
      core::getFileName(core::removeTrailingSeparator(desktop ? settings.installFolderWindows()
                                                              : settings.installFolderMobile()));
  return name.IsEmpty() ? installer.getProgramName() : name;
}

// The worker uses this object's members, so it has to end before they are destroyed.
DestinationPage::~DestinationPage() { stopSpaceComputation(); }

// The storages are read again, since the list may differ from the one shown. A chosen storage that
// is gone falls back to the first, as does a device that offers no choice.
bool DestinationPage::onNext() {
  loadStorages();
  if (storages_.empty()) {
    engine::adminLogSection(u"Cannot advance to next page");
    return false;
  }
  selectStorage(mayChooseLocation() ? chosenIndex() : 0);
  return true;
}

const std::vector<CString>& DestinationPage::loadStorages() {
  services_->enumerateStorages(storages_);
  // A location chosen earlier is kept; with no storages none is set, and a later call can still
  // pick the default.
  if (chosenLocation().IsEmpty() && !storages_.empty()) {
    int32_t type = 0;
    services_->getDeviceType(type, false);
    switch (type) {
      // These names need not be in the list: when one is missing, chosenIndex gives 0, and
      // selecting that replaces the name with the first storage.
      case platform::kDeviceRq13: chosenLocation() = u"SystemFS"; break;
      case platform::kDeviceBq70: chosenLocation() = u"/HardDisk"; break;
      case platform::kDeviceRq15: chosenLocation() = u"/Extended Storage"; break;
      default: chosenLocation() = storages_.front(); break;
    }
  }
  return storages_;
}

void DestinationPage::selectStorage(std::size_t index) {
  // An index past the end changes neither the chosen location nor the target folder.
  if (index >= storages_.size()) return;
  chosenLocation() = storages_[index];
  CString programFolder;
  services_->getProgramFolder(programFolder, storages_[index]);
  CString folder = platform::combinePath(programFolder, productFolderName(installer_, false));
  // A joined path of Card/Programs/App becomes Card\Programs\App here, and \Card\Programs\App with
  // the leading separator below.
  folder.Replace(u'/', u'\\');
  // Cards are listed by bare name; on the device they are folders of the root.
  if (folder.IsEmpty() || folder[0] != u'\\') folder = u"\\" + folder;
  installer_.setTargetFolder(folder);
}

// Case is ignored and the first match wins. An empty list gives 0 too, so the result is not proof
// that a storage exists.
std::size_t DestinationPage::chosenIndex() const {
  for (std::size_t i = 0; i < storages_.size(); ++i) {
    if (storages_[i].CompareNoCase(chosenLocation()) == 0) return i;
  }
  return 0;
}

bool DestinationPage::mayChooseLocation() {
  int32_t type = 0;
  // When detection fails no choice is offered, and onNext takes the first storage.
  if (services_->getDeviceType(type, false) != platform::kDetectionOk) return false;
  switch (type) {
    case platform::kDeviceRq11:
    case platform::kDeviceRq17:
    case platform::kDeviceRq14:
    case platform::kDeviceTotalStationOld:
    case platform::kDeviceTsKq40i:
    case platform::kDeviceTsTstolvex:
      return false;
    default:
      return true;
  }
}

uint64_t DestinationPage::chosenStorageFree() {
  uint64_t total = 0;
  uint64_t free = 0;
  // Asks the services on the caller's own thread, apart from the worker's computation.
  if (chosenLocation().IsEmpty() || !services_->getDiskFreeSpace(chosenLocation(), total, free)) return 0;
  return free;
}

bool DestinationPage::isExtendedStorageOnType8() {
  int32_t type = 0;
  services_->getDeviceType(type, false);
  CString location = chosenLocation();
  // Without its leading separators the name matches whether it was listed bare or as a folder of
  // the root.
  location.TrimLeft(u"\\/");
  return type == platform::kDeviceRq15 && location.CompareNoCase(u"Extended Storage") == 0;
}

void DestinationPage::setSpaceListener(DestinationSpaceListener* listener) {
  // The lock guards the pointer, not a call in progress: the worker copies it and calls the
  // listener unlocked. A listener about to be destroyed must therefore stop the computation first,
  // then be removed.
  boost::lock_guard<boost::mutex> lock(lock_);
  spaceListener_ = listener;
}

void DestinationPage::startSpaceComputation() {
  stopSpaceComputation();
  // Lowered only after the old worker is joined; any earlier, that worker could miss its
  // cancellation and count to the end.
  cancel_ = false;
  {
    // Reset before the thread starts, so that a reader does not take the former result for the new
    // one.
    boost::lock_guard<boost::mutex> lock(lock_);
    spaceState_ = kSpaceComputing;
    space_ = 0;
  }
  // The worker gets its own copies: the choice may change while it counts.
  const CString location = chosenLocation();
  // Stays empty unless a wipe is chosen; the worker then skips the folder count and reports the
  // free bytes alone.
  CString existingFolder;
  if (installer_.getWipeOldInstallation()) existingFolder = installer_.getInstalledProduct()->getTargetFolder();
  worker_ = std::make_unique<boost::thread>([this, location, existingFolder] { computeSpace(location, existingFolder); });
}

// Waits until the worker has returned, and does nothing when there is none. It must not be called
// from spaceUpdate, where the worker would be joining itself.
void DestinationPage::stopSpaceComputation() {
  if (!worker_) return;
  cancel_ = true;
  worker_->join();
  worker_.reset();
}

int32_t DestinationPage::spaceState() const {
  boost::lock_guard<boost::mutex> lock(lock_);
  return spaceState_;
}

uint64_t DestinationPage::computedSpace() const {
  boost::lock_guard<boost::mutex> lock(lock_);
  return space_;
}

// Runs on the worker. The listener is called without lock_ held, so it may ask for spaceState or
// computedSpace, which take the same lock.
void DestinationPage::computeSpace(const CString& location, const CString& existingFolder) {
  DestinationSpaceListener* listener = nullptr;
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    listener = spaceListener_;
  }
  if (listener) listener->spaceUpdate(false, 0);
  uint64_t total = 0;
  uint64_t free = 0;
  if (location.IsEmpty() || !services_->getDiskFreeSpace(location, total, free)) free = 0;
  uint64_t freed = 0;
  if (!existingFolder.IsEmpty()) {
    // The flag is handed on by address, so that a stop can reach the count while it runs.
    freed = platform::getFolderSize(*services_, existingFolder, {}, &cancel_);
    installer_.setDestinationFreeSpace(freed);
  }
  // A stopped computation reports nothing more: its figure is incomplete.
  if (cancel_) return;
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    spaceState_ = kSpaceComputed;
    // With 300 MB free and an old installation of 50 MB to wipe, the figure is 350 MB. The
    // listener is read afresh, as it may have changed during the count.
    space_ = free + freed;
    listener = spaceListener_;
  }
  if (listener) listener->spaceUpdate(true, free + freed);
}

DestinationWin32Page::DestinationWin32Page(engine::Installer& installer,
                                           std::shared_ptr<platform::PlatformServices> services)
    : installer_(installer), services_(std::move(services)), folder_(lastWin32Folder()) {
  // A remembered folder is taken as it stands; the default below is worked out only when there is
  // none.
  if (!folder_.IsEmpty()) return;
  CString base = installer_.projectSettings().installFolderBaseWindows();
  if (base.IsEmpty()) base = kDesktopProgramFiles;
  CString expanded;
  model::expandMacrosForDevice(base, &installer_.definition(), installer_.isForAnyone(), *services_, CString(),
                               expanded);
  folder_ = platform::combinePath(expanded, productFolderName(installer_, true));
  folder_.Replace(u'/', u'\\');
  // The empty test comes first, as the index would otherwise be -1. C:\Apps\Tool ends up as
  // C:\Apps\Tool\.
  if (folder_.IsEmpty() || folder_[folder_.GetLength() - 1] != u'\\') folder_ += u"\\";
}

bool DestinationWin32Page::isReady() {
  lastWin32Folder() = folder_;
  return true;
}

// The device's services never classify a folder as a removable mounting
// point, so every folder will do.
bool DestinationWin32Page::onNext() {
  // The constructor only prepares folder_; this call is what hands an unchanged default to the
  // installer.
  setFolder(folder_);
  return true;
}

// Sets the handler's folder and the installer's target together; the folder remembered for later
// handlers changes in isReady alone.
void DestinationWin32Page::setFolder(const CString& folder) {
  folder_ = folder;
  installer_.setTargetFolder(folder);
}

}  // namespace zet::wizard
