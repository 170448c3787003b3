/*
 * Splits the module's path into a folder and a file name and derives the other paths from these
 * two. The file dialog, user data and application folders each have a current and a default value,
 * which start equal. The free functions at the end read one shared instance.
 */
#include "core/app_paths.h"

#include "core/path_text.h"
#include "os/module.h"

namespace zet::core {
namespace {

// The instance is const, so the setters cannot reach it and the free getters keep returning what
// the constructor derived.
const AppPaths& processPaths() {
  static const AppPaths paths(os::getModuleFileName());
  return paths;
}

}  // namespace

AppPaths::AppPaths(const CString& modulePath) {
  // "/app/nav" gives separator 4, name "nav" and folder "/app"; without a separator every path
  // stays empty.
  int separator = findLastPathSeparator(modulePath);
  if (separator >= 0) {
    moduleFileName_ = modulePath.Mid(separator + 1);
    applicationFolder_ = modulePath.Left(separator);
    userDataFolder_ = fileDialogFolder_ = applicationFolder_;
    placeBesideApplicationFolder();
  }
  defaultFileDialogFolder_ = fileDialogFolder_;
  defaultUserDataFolder_ = userDataFolder_;
  defaultApplicationFolder_ = applicationFolder_;
}

void AppPaths::placeBesideApplicationFolder() {
  eighthFolder_ = applicationFolder_;
  geoFolder_ = applicationFolder_ + u"/geo";
  executablePath_ = applicationFolder_ + u"/" + moduleFileName_;
}

void AppPaths::setFileDialogFolder(const CString& folder, int which) {
  (which == 1 ? defaultFileDialogFolder_ : fileDialogFolder_) = folder;
}

void AppPaths::setUserDataFolder(const CString& folder, int which) {
  (which == 1 ? defaultUserDataFolder_ : userDataFolder_) = folder;
}

void AppPaths::setApplicationFolder(const CString& folder, int which) {
  (which == 1 ? defaultApplicationFolder_ : applicationFolder_) = folder;
  // Runs for either value of which, and replaces a folder set earlier by setGeoFolder or
  // setEighthFolder.
  placeBesideApplicationFolder();
}

void AppPaths::resetFileDialogFolder() { fileDialogFolder_ = defaultFileDialogFolder_; }

void AppPaths::setGeoFolder(const CString& folder) { geoFolder_ = folder; }

void AppPaths::setEighthFolder(const CString& folder) { eighthFolder_ = folder; }

CString getExecutablePath() { return processPaths().executablePath(); }
CString getApplicationFolder() { return processPaths().applicationFolder(); }
CString getUserDataFolder() { return processPaths().userDataFolder(); }
CString getFileDialogFolder() { return processPaths().fileDialogFolder(); }

}  // namespace zet::core
