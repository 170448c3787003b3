// Which application of the family is running, how it is named and
// versioned, and where its data, sounds, images, layouts and map cache live.
// The user-interface and environment code is shared with the field
// applications, and asks here. The application object sets the identity at
// start-up, before any window exists; the folders are worked out on demand.
#pragma once

#include <cstdint>

#include "os/cstring.h"
#include "os/window.h"

namespace zet::platform {

// Application kinds.
constexpr int32_t kKindFieldApplication = 0;
constexpr int32_t kKindFieldLayout = 2;
constexpr int32_t kKindInstaller = 7;

// What the application object hands the dialog base (bitmaps, resources).
// The UI toolkit defines its operations; here it is only kept.
class ApplicationResources {
 public:
  virtual ~ApplicationResources() = default;
};

struct VersionInfo {
  CString displayName;
  CString versionText;
  CString buildDate;
  CString extra;  // always empty
};

void setApplicationKind(int32_t kind, ApplicationResources* resources);
int32_t getApplicationKind();
ApplicationResources* getApplicationResources();
void setBrandFlag(bool mainBrand);
// Starts as isMainBrandExecutable.
bool getBrandFlag();
// False only when the running executable is named like the second brand's
// field application.
bool isMainBrandExecutable();

CString getApplicationDisplayName();
CString getVersionNumberText();
CString getBuildStamp();
// With `plain` nothing is translated.
VersionInfo getVersionInfo(bool plain);

// The application folder's "zetdata" and the folders below it.
CString getDataFolder();
CString getSoundsFolder();
// An empty folder drops the override.
void setImagesFolder(const CString& folder);
CString getImagesFolder();

// The layout folder of a user data folder: "tvf_field" inside it, both
// created when missing and the layout folder hidden. Worked out once; an
// empty user data folder gives an empty text and is tried again next time.
class LayoutFolder {
 public:
  CString get(const CString& userDataFolder);

 private:
  CString folder_;
};

// The process-wide layout folder of the application's user data folder.
CString getLayoutFolder();
// On the device models 5 and 6 the first storage card's "TF_Map_Cache"
// when it exists or can be made; otherwise the user data folder's
// "mapcache" (not created).
CString getMapCacheFolder();
CString mapCacheFolderOf(int32_t modelCode, const CString& userDataFolder);

// Window class and title of the status alert broker.
void statusAlertBrokerNames(CString& className, CString& title);
// The broker's window (its class carries the class library's "Afx" prefix); 0 when it does not run.
os::WindowHandle findStatusAlertBrokerWindow();
CString get3DWindowClassName();

}  // namespace zet::platform
