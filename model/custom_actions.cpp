/*
 * Narrows the definition's custom actions down to those that fit the current run. The installer is
 * asked for its kind, platforms, mode and state at each check, so an action that applies now may
 * not apply later in the run. The handles of a launched process are kept here as well.
 */
#include "model/custom_actions.h"

#include "platform/file_operations.h"

namespace zet::model {
namespace {

// The execution bit an action needs in the wizard mode; 0 when no action
// belongs to the mode.
int32_t executionBitOfMode(int32_t wizardMode) {
  switch (wizardMode) {
    case 2:
    case 7:
      return kExecuteOnInstall;
    case 5:
      return kExecuteOnRemoval;
    case 3:
    case 4:
    case 6:
    case 9:
    case 10:
      return kExecuteOnMaintenance;
    default:
      return 0;
  }
}

}  // namespace

CustomActions::CustomActions(CustomActionContext& installer)
    : installer_(installer), services_(installer.getPlatformServices()) {}

bool CustomActions::isApplicable(const CustomAction& action) const {
  const int32_t installerType = action.getInstallerType();
  if (installer_.isControllerInstaller()) {
    if (installerType == kActionWindowsOnly) return false;
  } else if (installerType == kActionControllerOnly) {
    return false;
  }
  if ((action.platforms() & installer_.getTargetPlatformMask()) == 0) return false;

  // One shared bit is enough. In mode 2 with an older installation required is 1 | 8 = 9, so the
  // masks 1, 8 and 15 pass and 4 does not.
  int32_t required = executionBitOfMode(installer_.getWizardMode());
  if (installer_.getOlderInstallationValue() != 0) required |= kExecuteWithOlderInstallation;
  const int32_t mask = action.getExecutionMask();
  if ((mask & required) == 0) return false;
  // Bit 16 matters only here: the default mask 15 lacks it, so such an action also passes in the
  // holding state.
  return installer_.getStateNumber() != kStateHoldingBack || (mask & kExecuteNotWhenHoldingBack) == 0;
}

void CustomActions::collectApplicable(const std::vector<CString>& names,
                                      std::vector<std::shared_ptr<CustomAction>>& actions) const {
  const InstallDataDocument& definition = installer_.definition();
  for (const CString& name : names) {
    std::shared_ptr<CustomAction> action = definition.findCustomActionByName(name);
    if (action && isApplicable(*action)) actions.push_back(action);
  }
}

bool CustomActions::removeFolder(const CString& folder, platform::PlatformServices& services) {
  const bool deleted = platform::deleteFolderTree(services, folder, nullptr);
  services.removeDirectory(folder);
  return deleted;
}

// Copies the values and closes nothing; handles kept before are just overwritten.
void CustomActions::setLaunchedProcess(const os::ProcessInformation& information) {
  processHandle_ = information.process;
  threadHandle_ = information.thread;
  processId_ = information.processId;
}

void CustomActions::clearLaunchedProcess() { setLaunchedProcess(os::ProcessInformation()); }

}  // namespace zet::model
