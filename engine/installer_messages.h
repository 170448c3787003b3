// How the engine, the downloads and the pages ask the user and tell outcomes
// without showing anything themselves. In the wizard the prompts answer with
// message boxes; in a run without windows the installer event log answers
// every question with a fixed answer and writes it to the administrative log.
#pragma once

#include <cstdint>

#include "os/cstring.h"

namespace zet::engine {

class Installer;

// Severities of showMessage.
constexpr int32_t kSeverityInfo = 0;
constexpr int32_t kSeverityWarning = 1;
constexpr int32_t kSeverityError = 2;

class InstallerMessages {
 public:
  // The installer is not owned and may be absent.
  explicit InstallerMessages(Installer* installer = nullptr) : installer_(installer) {}
  virtual ~InstallerMessages() = default;
  InstallerMessages(const InstallerMessages&) = delete;
  InstallerMessages& operator=(const InstallerMessages&) = delete;

  Installer* installer() const { return installer_; }
  void setInstaller(Installer* installer) { installer_ = installer; }

  // Writes the text to the administrative log and shows nothing.
  virtual void showMessage(const CString& text, int32_t severity, bool withTitle);

 private:
  Installer* installer_;
};

// The answers of a run without windows.
class InstallerEventLog : public InstallerMessages {
 public:
  explicit InstallerEventLog(Installer* installer) : InstallerMessages(installer) {}
};

}  // namespace zet::engine
