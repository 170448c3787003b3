#include "engine/custom_action_runner.h"

#include "engine/admin_log.h"
#include "engine/installer.h"
#include "os/wide_text.h"
#include "platform/path_functions.h"
#include "scripting/installer_script.h"

namespace zet::engine {
namespace {

// Every platform, for any user: where "ScriptFolder" keeps the folder.
constexpr int32_t kVariableEveryPlatform = model::kPlatformAll;

}  // namespace

CustomActionRunner::CustomActionRunner(Installer& installer) : model::CustomActions(installer), installer_(installer) {}

bool CustomActionRunner::runByName(const CString& hookName, const std::set<CString>* selection,
                                   bool skipWhenMakingConfig) {
  if (skipWhenMakingConfig && installer_.options().configMode == kConfigMake) return true;
  std::vector<CString> names;
  if (!installer_.definition().getCustomActionsForStep(hookName, names)) return true;
  for (const CString& name : names) {
    auto action = installer_.definition().findCustomActionByName(name);
    if (!action) {
      adminLogSection(u"Custom action " + name + u" not found.");
      return false;
    }
    if (selection && (action->getPostInstallMode() == model::kPostInstallNotOffered || selection->count(name) == 0)) {
      continue;
    }
    // Feature scripts run with their feature only.
    if (!isApplicable(*action) || action->getActionType() == model::kActionFeatureScript) continue;
    if (!runAction(*action)) return false;
  }
  return true;
}

bool CustomActionRunner::runAction(const model::CustomAction& action) {
  adminLog(u"Executing " + action.name() + u" custom action");
  const bool done = execute(action);
  if (done) {
    adminLog(u"Custom action " + action.name() + u" executed");
  } else {
    adminLogSection(u"Custom action " + action.name() + u" failed");
  }
  return done;
}

// Script actions that need no files of their own run; actions with a
// package to unpack, and programs, are not carried out by this installer
// yet and fail rather than pass unrun.
bool CustomActionRunner::execute(const model::CustomAction& action) {
  if (action.getActionType() == model::kActionLaunchExecutable || action.hasContent()) return false;
  CString temp;
  platformServices()->getTempPath(temp);
  const CString folder = platform::combinePath(temp, action.name());
  auto variable = installer_.definition().find(u"ScriptFolder");
  if (!variable) {
    variable = std::make_shared<model::InstallerVariable>();
    variable->setName(u"ScriptFolder");
    installer_.definition().append(variable);
  }
  variable->clearValues();
  variable->setValue(kVariableEveryPlatform, model::kUserGeneral, folder);
  const bool done = runScript(action);
  removeFolder(folder, *platformServices());
  return done;
}

bool CustomActionRunner::runScript(const model::CustomAction& action) {
  scripting::InstallerScript script(installer_);
  if (!script.loadScript(action.getCommand())) return false;
  if (script.callFunction(u"exec", 0, nullptr, 0, nullptr)) return true;
  CString results[2];
  if (!script.callFunction(u"execEx", 0, nullptr, 2, results)) return false;
  const int32_t error = os::parseLong(results[0].c_str());
  if (error != 0) installer_.getMessages()->msgErrorExecuting(action.name(), error, results[1]);
  return true;
}

}  // namespace zet::engine
