/*
 * Answers who the running program is and where its data lives, from a small process-wide state:
 * the application kind with its resources, a brand flag and an images folder override. The kind
 * and the flag together choose the display name and version text, which the version info joins
 * with the build stamp. The folder functions start from the application folder or the user data
 * folder when they are asked.
 */
#include "platform/app_identity.h"

#include "core/app_paths.h"
#include "core/format_text.h"
#include "core/fs/file_operations.h"
#include "core/fs/file_finder.h"
#include "core/path_text.h"
#include "core/translation_table.h"
#include "os/device/files.h"
#include "os/device/storage_card.h"
#include "os/module.h"
#include "platform/device_detection.h"

namespace zet::platform {
namespace {

// The device models whose map cache goes to the storage card.
bool keepsMapCacheOnCard(int32_t modelCode) { return modelCode == 5 || modelCode == 6; }

// The first storage card's map cache, when the device has a card and the
// folder is there or can be made.
bool storageCardMapCache(CString& folder) {
  os::FindData card;
  os::Handle search = os::findFirstFlashCard(&card);
  // Without a card there is no search to close, so this return comes before findClose.
  if (search == os::INVALID_HANDLE_VALUE) return false;
  folder = core::findDataFileName(card) + u"/TF_Map_Cache";
  os::findClose(search);
  return core::ensureFolder(folder);
}

struct Identity {
  int32_t kind = kKindFieldApplication;
  ApplicationResources* resources = nullptr;
  CString imagesFolderOverride;
};

// A local static is built on first use, so code running during static initialisation can already
// ask.
Identity& identity() {
  static Identity values;
  return values;
}

// The executable's name is looked at once, at the first use, even when that use is setBrandFlag;
// later changes come only through the returned reference.
bool& brandFlag() {
  static bool mainBrand = isMainBrandExecutable();
  return mainBrand;
}

bool isSecondBrandFieldApplication() {
  return getApplicationKind() == kKindFieldApplication && !getBrandFlag();
}

}  // namespace

void setApplicationKind(int32_t kind, ApplicationResources* resources) {
  identity().kind = kind;
  identity().resources = resources;
}

int32_t getApplicationKind() { return identity().kind; }

ApplicationResources* getApplicationResources() { return identity().resources; }

void setBrandFlag(bool mainBrand) { brandFlag() = mainBrand; }

bool getBrandFlag() { return brandFlag(); }

bool isMainBrandExecutable() {
  CString name = core::getFileName(os::getModuleFileName());
  // compareNoCase gives 0 for equal names, so "QVF.EXE" yields false and a name other than these
  // two yields true.
  return core::compareNoCase(name, u"qvf.exe") != 0 && core::compareNoCase(name, u"Quelvo_Field.exe") != 0;
}

CString getApplicationDisplayName() {
  switch (getApplicationKind()) {
    case kKindFieldLayout:
      return u"TARVEN Field Layout";
    case kKindInstaller:
      return u"TARVEN Installer";
    default:
      // Kinds without a case of their own land here; the second brand's name needs kind 0 and a
      // cleared brand flag.
      return isSecondBrandFieldApplication() ? u"Quelvo Field" : u"TARVEN Field";
  }
}

CString getVersionNumberText() { return isSecondBrandFieldApplication() ? u"4.0" : u"7.0"; }

CString getBuildStamp() { return u"2003150912"; }

VersionInfo getVersionInfo(bool plain) {
  VersionInfo info;
  CString name = getApplicationDisplayName();
  info.displayName = plain ? name : core::translateWideKey(name);
  info.buildDate = u"Mar 15, 2020";
  CString build;
  if (plain) {
    build = u" (build " + getBuildStamp() + u")";
  } else {
    core::translateText(build, " (build {1})", getBuildStamp());
  }
  info.versionText = getVersionNumberText() + build;
  return info;
}

CString getDataFolder() { return core::getApplicationFolder() + u"/zetdata"; }

CString getSoundsFolder() { return getDataFolder() + u"/sounds"; }

void setImagesFolder(const CString& folder) { identity().imagesFolderOverride = folder; }

CString getImagesFolder() {
  const CString& override = identity().imagesFolderOverride;
  return override.IsEmpty() ? getDataFolder() + u"/images" : override;
}

CString LayoutFolder::get(const CString& userDataFolder) {
  // Once set, the stored folder wins even when a different user data folder is passed.
  if (!folder_.IsEmpty() || userDataFolder.IsEmpty()) return folder_;
  core::ensureFolder(userDataFolder);
  CString folder = userDataFolder;
  // The early return above rules out an empty text, so the last index is valid; "/Data" and
  // "/Data/" both lead to "/Data/tvf_field".
  char16_t last = folder[folder.GetLength() - 1];
  if (last != u'/' && last != u'\\') folder += u'/';
  folder += u"tvf_field";
  core::ensureFolder(folder);
  os::setFileAttributes(core::toBackslashes(folder), os::FILE_ATTRIBUTE_HIDDEN);
  folder_ = folder;
  return folder_;
}

CString getLayoutFolder() {
  static LayoutFolder layout;
  return layout.get(core::getUserDataFolder());
}

CString getMapCacheFolder() { return mapCacheFolderOf(getDeviceTypeCached(), core::getUserDataFolder()); }

CString mapCacheFolderOf(int32_t modelCode, const CString& userDataFolder) {
  CString onCard;
  // The card is searched only for models 5 and 6; when that gives no folder they fall through to
  // the user data folder like the rest.
  if (keepsMapCacheOnCard(modelCode) && storageCardMapCache(onCard)) return onCard;
  return userDataFolder + u"/mapcache";
}

void statusAlertBrokerNames(CString& className, CString& title) {
  className = u"StatusAlertBroker";
  title = u"StatusAlertBroker";
}

os::WindowHandle findStatusAlertBrokerWindow() {
  CString className, title;
  statusAlertBrokerNames(className, title);
  return os::findWindow(u"Afx" + className, title);
}

CString get3DWindowClassName() { return u"3DWindow"; }

}  // namespace zet::platform
