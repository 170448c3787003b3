// Where the program lives and which folders it uses. One process-wide
// instance, built on first use from the module's own file name; paths use
// "/" between a folder and what follows, and folders have no trailing
// separator.
#pragma once

#include "os/cstring.h"

namespace zet::core {

class AppPathsInterface {
 public:
  // which = 1 sets the default value, anything else the current one.
  virtual void setFileDialogFolder(const CString& folder, int which) = 0;
  virtual void setUserDataFolder(const CString& folder, int which) = 0;
  // Also moves the eighth folder, the geo folder and the executable path.
  virtual void setApplicationFolder(const CString& folder, int which) = 0;
  virtual ~AppPathsInterface() = default;
  virtual void resetFileDialogFolder() = 0;
  virtual void setGeoFolder(const CString& folder) = 0;
  virtual void setEighthFolder(const CString& folder) = 0;
};

class AppPaths : public AppPathsInterface {
 public:
  // From the module's path: every folder is the module's folder.
  explicit AppPaths(const CString& modulePath);

  void setFileDialogFolder(const CString& folder, int which) override;
  void setUserDataFolder(const CString& folder, int which) override;
  void setApplicationFolder(const CString& folder, int which) override;
  void resetFileDialogFolder() override;
  void setGeoFolder(const CString& folder) override;
  void setEighthFolder(const CString& folder) override;

  const CString& executablePath() const { return executablePath_; }
  const CString& applicationFolder() const { return applicationFolder_; }
  const CString& userDataFolder() const { return userDataFolder_; }
  const CString& fileDialogFolder() const { return fileDialogFolder_; }
  const CString& eighthFolder() const { return eighthFolder_; }
  const CString& geoFolder() const { return geoFolder_; }
  const CString& defaultFileDialogFolder() const { return defaultFileDialogFolder_; }
  const CString& defaultUserDataFolder() const { return defaultUserDataFolder_; }
  const CString& defaultApplicationFolder() const { return defaultApplicationFolder_; }

 private:
  void placeBesideApplicationFolder();

  CString moduleFileName_;
  CString executablePath_;
  CString applicationFolder_;
  CString userDataFolder_;
  CString fileDialogFolder_;
  CString eighthFolder_;
  CString geoFolder_;
  CString defaultFileDialogFolder_;
  CString defaultUserDataFolder_;
  CString defaultApplicationFolder_;
};

// Copies from the process-wide instance. The first call must come from the
// start-up thread (the application log makes it).
CString getExecutablePath();
CString getApplicationFolder();
CString getUserDataFolder();
CString getFileDialogFolder();

}  // namespace zet::core
