// How the engine, the downloads and the pages ask the user and tell outcomes
// without showing anything themselves. Every question is one operation of
// this interface and every outcome one message function of its base. In the
// wizard the prompts answer with message boxes; in a run without windows the
// installer event log answers every question with a fixed answer and writes
// it to the administrative log.
#pragma once

#include <cstdint>
#include <vector>

#include "core/version.h"
#include "os/cstring.h"

namespace zet::engine {

class Installer;

// Severities of showMessage.
constexpr int32_t kSeverityInfo = 0;
constexpr int32_t kSeverityWarning = 1;
constexpr int32_t kSeverityError = 2;

// Answers of askFileExists.
constexpr int32_t kFileExistsSkip = 0;
constexpr int32_t kFileExistsOverwrite = 1;
constexpr int32_t kFileExistsRename = 2;

// Answers of askFilesInUse.
constexpr int32_t kFilesInUseIgnore = 0;
constexpr int32_t kFilesInUseRetry = 1;
constexpr int32_t kFilesInUseExit = 2;

// An application that holds files the installation must replace.
struct LockingApplication {
  uint32_t processId = 0;
  CString name;
};

class InstallerMessages {
 public:
  // The installer is not owned and may be absent.
  explicit InstallerMessages(Installer* installer = nullptr) : installer_(installer) {}
  virtual ~InstallerMessages() = default;
  InstallerMessages(const InstallerMessages&) = delete;
  InstallerMessages& operator=(const InstallerMessages&) = delete;

  Installer* installer() const { return installer_; }
  void setInstaller(Installer* installer) { installer_ = installer; }

  // The questions; a Yes/No question answers true for Yes.
  virtual bool askExit() = 0;
  virtual bool askFixRapiSettings() = 0;
  virtual bool askDowngrade(const CString& version) = 0;
  virtual bool askRemoveInstalled(const CString& productName) = 0;
  virtual bool askUseProxy() = 0;
  virtual bool askStopUpdateSearch() = 0;
  virtual bool askProceedWithoutServer() = 0;
  virtual bool askProceedWithOldBulletin() = 0;
  virtual bool askDownloadRevision(const core::Version& revision) = 0;
  virtual bool askRevertRevision(const core::Version& revision) = 0;
  virtual bool askUpdateInstaller() = 0;
  virtual bool askOtherDeviceApplication() = 0;
  // kFileExists...; `applyToAll` receives whether the answer holds for the
  // files that follow.
  virtual int32_t askFileExists(const CString& fileName, bool& applyToAll) = 0;
  virtual bool askStopEulaDownload() = 0;
  virtual bool askRetryFeatureDownload(const CString& featureName) = 0;
  virtual bool askResumeInstallation() = 0;
  virtual bool askSkipFeatureDownload(const CString& featureName) = 0;
  virtual bool askSkipFeatureInstall(const CString& featureName) = 0;
  virtual bool askRetryUninstall() = 0;
  virtual bool askForceUninstall() = 0;
  virtual bool askResumeUninstall() = 0;
  virtual bool askRollback() = 0;
  // kFilesInUse...
  virtual int32_t askFilesInUse(const std::vector<LockingApplication>& applications) = 0;
  virtual bool askReboot() = 0;
  // Writes the text to the administrative log and shows nothing.
  virtual void showMessage(const CString& text, int32_t severity, bool withTitle);
  virtual bool askInstallPcVersion() = 0;
  // A script's own message box in the style's buttons: the button pressed.
  // Without windows the text goes to the administrative log and the
  // default result answers.
  virtual int32_t showScriptMessageBox(const CString& text, uint32_t style, int32_t defaultResult);

  // --- the outcomes: each builds its translated text and hands it to showMessage.
  void msgUninstallFirst();
  void msgNoServerConnection();
  void msgBulletinOutOfDate();
  void msgBackupNotValid();
  void msgBackupMissingConfig();
  void msgBackupInvalidConfig();
  void msgBackupIncompatible();
  void msgBackupFromFuture();
  void msgPostInstallFailed();
  // What was executed, the error number and its text.
  void msgErrorExecuting(const CString& what, int32_t error, const CString& errorText);
  void msgUninstallFailed(const CString& name);
  void msgUninstallNamedFirst(const CString& name);
  void msgInstallFailed(const CString& name, const CString& errorText);
  void msgNoWriteRights();
  // The bytes still missing on the storage named.
  void msgNotEnoughSpace(uint64_t missingBytes, const CString& storage);
  // A failed registration is shown as a warning; a failed unregistration
  // only reaches the administrative log.
  void msgRegistrationFailed(const CString& component, bool registering);
  // The caller's text as an error.
  void msgError(const CString& text);

  // The program's name for the messages; "Program" without an installer.
  CString programName() const;

 private:
  Installer* installer_;
};

// The key translated and its three placeholders filled.
CString formatMessage3(const char* key, const CString& first, const CString& second, const CString& third);

// The answers of a run without windows: fixed, and the questions that
// matter for the run are written to the administrative log.
class InstallerEventLog : public InstallerMessages {
 public:
  explicit InstallerEventLog(Installer* installer) : InstallerMessages(installer) {}

  bool askExit() override { return true; }
  bool askFixRapiSettings() override { return false; }
  bool askDowngrade(const CString&) override { return true; }
  bool askRemoveInstalled(const CString& productName) override;
  bool askUseProxy() override;
  bool askStopUpdateSearch() override { return true; }
  bool askProceedWithoutServer() override { return true; }
  bool askProceedWithOldBulletin() override { return true; }
  bool askDownloadRevision(const core::Version&) override { return false; }
  bool askRevertRevision(const core::Version&) override { return false; }
  bool askUpdateInstaller() override { return true; }
  bool askOtherDeviceApplication() override;
  int32_t askFileExists(const CString& fileName, bool& applyToAll) override;
  bool askStopEulaDownload() override { return true; }
  bool askRetryFeatureDownload(const CString& featureName) override;
  bool askResumeInstallation() override;
  bool askSkipFeatureDownload(const CString&) override { return false; }
  bool askSkipFeatureInstall(const CString&) override { return false; }
  bool askRetryUninstall() override;
  bool askForceUninstall() override;
  bool askResumeUninstall() override;
  bool askRollback() override;
  int32_t askFilesInUse(const std::vector<LockingApplication>& applications) override;
  bool askReboot() override;
  bool askInstallPcVersion() override { return true; }
};

}  // namespace zet::engine
