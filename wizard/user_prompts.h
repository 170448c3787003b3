// The prompts of the wizard: every question and message of the run is shown
// to the user in a translated message box with the installer's title, or in
// one of the wizard's small dialogs.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/installer_messages.h"
#include "os/cstring.h"
#include "os/ui/types.h"

namespace zet::wizard {

class UserPrompts : public engine::InstallerMessages {
 public:
  // No installer until setInstaller.
  UserPrompts() = default;

  // The box's button.
  int showPrompt(const CString& text, uint32_t style, bool withTitle);

  // The main wizard window while the wizard runs: boxes are owned by the
  // page shown in it, or by it. Without it they find the wizard's window
  // by its class, or take the foreground window.
  void setOwnerWindow(os::HWND window) { ownerWindow_ = window; }
  void clearOwnerWindow() { ownerWindow_ = 0; }
  os::HWND ownerWindow() const { return ownerWindow_; }

  bool askExit() override;
  bool askFixRapiSettings() override;
  bool askDowngrade(const CString& version) override;
  bool askRemoveInstalled(const CString& productName) override;
  bool askUseProxy() override;
  bool askStopUpdateSearch() override;
  bool askProceedWithoutServer() override;
  bool askProceedWithOldBulletin() override;
  bool askDownloadRevision(const core::Version& revision) override;
  bool askRevertRevision(const core::Version& revision) override;
  bool askUpdateInstaller() override;
  bool askOtherDeviceApplication() override;
  int32_t askFileExists(const CString& fileName, bool& applyToAll) override;
  bool askStopEulaDownload() override;
  bool askRetryFeatureDownload(const CString& featureName) override;
  bool askResumeInstallation() override;
  bool askSkipFeatureDownload(const CString& featureName) override;
  bool askSkipFeatureInstall(const CString& featureName) override;
  bool askRetryUninstall() override;
  bool askForceUninstall() override;
  bool askResumeUninstall() override;
  bool askRollback() override;
  int32_t askFilesInUse(const std::vector<engine::LockingApplication>& applications) override;
  bool askReboot() override;
  // The text goes to the administrative log, then into a box with the
  // severity's icon (none for an unknown severity).
  void showMessage(const CString& text, int32_t severity, bool withTitle) override;
  bool askInstallPcVersion() override;
  // The box carries the installer's fixed caption, whatever the program.
  int32_t showScriptMessageBox(const CString& text, uint32_t style, int32_t defaultResult) override;

 private:
  // A translated Yes/No question with the title; true for Yes.
  bool ask(const CString& text);
  os::HWND ownerWindow_ = 0;
};

// The title of the prompts: the installer's title, with the short name on
// the small screen when asked for; "TARVEN Installer" before an installer
// exists.
CString promptTitle(const engine::InstallerMessages& prompts, bool withTitle);

}  // namespace zet::wizard
