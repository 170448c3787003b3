// Which of the definition's custom actions apply to this run: the kind of
// installer, the target platforms and the wizard mode decide. The engine's
// runner runs what this selects, and keeps here the process it waits for.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/custom_action.h"
#include "model/install_data.h"
#include "os/cstring.h"
#include "os/device/process.h"
#include "platform/platform_services.h"

namespace zet::model {

// What the selection needs of the installer object; the installer implements it.
class CustomActionContext {
 public:
  virtual ~CustomActionContext() = default;
  // The definition that lists the actions.
  virtual const InstallDataDocument& definition() const = 0;
  // The installer build runs on the controller platform.
  virtual bool isControllerInstaller() const = 0;
  // The bit of the chosen target platform, else every platform the build
  // and the project allow.
  virtual int32_t getTargetPlatformMask() const = 0;
  // The run mode of the page sequence, 1 to 11.
  virtual int32_t getWizardMode() const = 0;
  // Non-zero once the run has dealt with an older installation (-1 when
  // its removal is scheduled).
  virtual int32_t getOlderInstallationValue() const = 0;
  // The installer's state number: at kStateHoldingBack some actions wait.
  virtual int32_t getStateNumber() const = 0;
  // The services the actions run with: those of the system installed to.
  virtual std::shared_ptr<platform::PlatformServices> getPlatformServices() = 0;
};

// Bits of a custom action's execution mask.
constexpr int32_t kExecuteOnInstall = 1;      // wizard modes 2 and 7
constexpr int32_t kExecuteOnRemoval = 2;      // wizard mode 5
constexpr int32_t kExecuteOnMaintenance = 4;  // wizard modes 3, 4, 6, 9 and 10
// Also required whenever the run found an older installation.
constexpr int32_t kExecuteWithOlderInstallation = 8;
// The action does not run while the installer's state number is kStateHoldingBack.
constexpr int32_t kExecuteNotWhenHoldingBack = 16;
constexpr int32_t kStateHoldingBack = 2;

class CustomActions {
 public:
  // Takes the platform services from the installer, which must outlive this object.
  explicit CustomActions(CustomActionContext& installer);
  virtual ~CustomActions() = default;
  CustomActions(const CustomActions&) = delete;
  CustomActions& operator=(const CustomActions&) = delete;

  // Installer type, then platforms, then the execution bits of the wizard
  // mode (with no bit for the mode the action never applies).
  bool isApplicable(const CustomAction& action) const;
  // Appends, in the order of the names, each named action that exists and
  // applies; a name named twice gives its action twice.
  void collectApplicable(const std::vector<CString>& names, std::vector<std::shared_ptr<CustomAction>>& actions) const;
  // Deletes the folder's tree and then the folder; the result is that of
  // the tree deletion.
  static bool removeFolder(const CString& folder, platform::PlatformServices& services);

  CustomActionContext& installer() const { return installer_; }
  const std::shared_ptr<platform::PlatformServices>& platformServices() const { return services_; }

  // The executable the runner launched last, kept while it waits for it.
  void setLaunchedProcess(const os::ProcessInformation& information);
  void clearLaunchedProcess();
  os::Handle launchedProcessHandle() const { return processHandle_; }
  os::Handle launchedThreadHandle() const { return threadHandle_; }
  uint32_t launchedProcessId() const { return processId_; }

 private:
  CustomActionContext& installer_;
  std::shared_ptr<platform::PlatformServices> services_;
  os::Handle processHandle_ = os::INVALID_HANDLE_VALUE;
  os::Handle threadHandle_ = os::INVALID_HANDLE_VALUE;
  uint32_t processId_ = 0;
};

}  // namespace zet::model
