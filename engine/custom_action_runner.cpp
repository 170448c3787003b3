#include "engine/custom_action_runner.h"

#include "core/log.h"
#include "engine/admin_log.h"
#include "engine/installer.h"
#include "model/path_macros.h"
#include "model/safe_file_name.h"
#include "os/device/handle.h"
#include "os/wide_text.h"
#include "packages/extract_targets.h"
#include "packages/package_stream_parser.h"
#include "packages/target_path_context.h"
#include "platform/path_functions.h"
#include "scripting/custom_action_folder.h"
#include "scripting/installer_script.h"

namespace zet::engine {
namespace {

// Every platform, for any user: where "ScriptFolder" keeps the folder.
constexpr int32_t kVariableEveryPlatform = model::kPlatformAll;
constexpr char16_t kPackageEntryPrefix[] = u"CustomAction/";

void logNotFound(const CString& name) { adminLogSection(u"Custom action " + name + u" not found."); }

}  // namespace

bool hasPackagedFiles(const model::CustomAction& action) {
  return action.requiredSpace() > 0 || action.compressedSize() > 0 || action.hasContent();
}

CustomActionRunner::CustomActionRunner(Installer& installer) : model::CustomActions(installer), installer_(installer) {}

bool CustomActionRunner::runByName(const CString& hookName, const std::set<CString>* selection,
                                   bool skipWhenMakingConfig) {
  if (skipWhenMakingConfig && installer_.options().configMode == kConfigMake) return true;
  std::vector<CString> names;
  if (!installer_.definition().getCustomActionsForStep(hookName, names)) return true;
  for (const CString& name : names) {
    auto action = installer_.definition().findCustomActionByName(name);
    if (!action) {
      logNotFound(name);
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

bool CustomActionRunner::runFeatureScript(const CString& name) {
  auto action = installer_.definition().findCustomActionByName(name);
  if (!action) {
    logNotFound(name);
    return false;
  }
  if (!isApplicable(*action) || action->getActionType() != model::kActionFeatureScript) return true;
  return runAction(*action);
}

void CustomActionRunner::collectForStep(const CString& hookName, CustomActionList& actions) const {
  std::vector<CString> names;
  if (installer_.definition().getCustomActionsForStep(hookName, names)) collectApplicable(names, actions);
}

void CustomActionRunner::collectAll(CustomActionList& actions) const {
  std::vector<CString> names;
  if (installer_.definition().getAllSequencedCustomActions(names)) collectApplicable(names, actions);
}

// An action a page runs runs beside the wizard (see runPageScripts).
bool CustomActionRunner::runAction(const model::CustomAction& action) {
  return installer_.runPageScripts([&] {
    adminLog(u"Executing " + action.name() + u" custom action");
    const bool done = execute(action);
    if (done) {
      adminLog(u"Custom action " + action.name() + u" executed");
    } else {
      adminLogSection(u"Custom action " + action.name() + u" failed");
    }
    return done;
  });
}

bool CustomActionRunner::execute(const model::CustomAction& action) {
  // The name becomes a folder of the temporary folder, emptied and removed
  // afterwards: one that could lead out of it, or name the temporary folder
  // itself, is refused before anything is written.
  if (!model::isSafeFileName(action.name()) || action.name().IsEmpty() || action.name() == u".") {
    adminLogSection(u"Error while extracting custom action packages");
    return false;
  }
  CString temp;
  platformServices()->getTempPath(temp);
  const CString folder = platform::combinePath(temp, action.name());
  if (hasPackagedFiles(action)) {
    scripting::setCustomActionExecFolder(folder);
    // What was unpacked before a failure stays for a look at it.
    if (!unpack(action, folder)) {
      adminLogSection(u"Error while extracting custom action packages");
      return false;
    }
  }
  setScriptFolder(folder);
  bool done = false;
  switch (action.getActionType()) {
    case model::kActionLaunchExecutable:
      done = runProgram(action, folder);
      break;
    case model::kActionRunScript:
    case model::kActionFeatureScript:
      done = runScript(action);
      break;
    default:
      break;
  }
  removeFolder(folder, *platformServices());
  return done;
}

bool CustomActionRunner::unpack(const model::CustomAction& action, const CString& folder) {
  platform::PlatformServices& services = *platformServices();
  packages::FolderTargetContext context(folder);
  packages::ExtractToFolderCallback writer(services);
  packages::PackageStreamParser parser(&context, writer, services);
  if (!services.createDirectoryRec(folder)) return false;
  return installer_.resourcePackage().extractEntry(kPackageEntryPrefix + action.name(), parser);
}

void CustomActionRunner::setScriptFolder(const CString& folder) {
  auto variable = installer_.definition().find(u"ScriptFolder");
  if (!variable) {
    variable = std::make_shared<model::InstallerVariable>();
    variable->setName(u"ScriptFolder");
    installer_.definition().append(variable);
  }
  variable->clearValues();
  variable->setValue(kVariableEveryPlatform, model::kUserGeneral, folder);
}

// The program is waited for without a time-out; its exit code is logged
// but does not decide the outcome: the action ran.
bool CustomActionRunner::runProgram(const model::CustomAction& action, const CString& folder) {
  platform::PlatformServices& services = *platformServices();
  // The action's files were unpacked with its folder as their
  // "<TARGETDIR>", so the command names them the same way; a command that
  // expands to a full path is not joined to the folder a second time.
  CString command;
  if (!model::expandMacrosForDevice(action.getCommand(), &installer_.definition(), installer_.isForAnyone(), services,
                                    folder, command)) {
    adminLogSection(u"Cannot expand the command of custom action " + action.name() + u": " + action.getCommand());
    return false;
  }
  const bool rooted = !command.IsEmpty() && (command[0] == u'\\' || command[0] == u'/');
  const CString program = rooted ? command : platform::combinePath(folder, command);
  const CString commandLine = CString::Formatted(u"\"%s\" %s", program, action.getParam());
  os::ProcessInformation information;
  if (!services.createProcess(CString(), commandLine, kProgramCreationFlags, information)) {
    adminLogSection(u"Cannot start " + program);
    return false;
  }
  setLaunchedProcess(information);
  os::waitForSingleObject(information.process, os::INFINITE);
  uint32_t exitCode = 0;
  if (os::getExitCodeProcess(information.process, &exitCode) && exitCode != 0) {
    adminLog(CString::Formatted(u"%s ended with exit code %u", program, exitCode));
  }
  os::closeHandle(information.process);
  os::closeHandle(information.thread);
  clearLaunchedProcess();
  return true;
}

// A script stopped by its limits or by the user's cancel says so in the
// administrative log: the reason a run hung or ended is read there.
bool CustomActionRunner::runScript(const model::CustomAction& action) {
  scripting::InstallerScript script(installer_);
  const auto stopped = [&] {
    adminLogSection(u"Custom action " + action.name() + u" stopped: " + script.message());
    return false;
  };
  if (!script.loadScript(action.getCommand())) {
    if (script.wasStopped()) return stopped();
    core::logWide(u"The script of custom action %s does not load: %s", action.name(), script.message());
    return false;
  }
  if (script.callFunction(u"exec", 0, nullptr, 0, nullptr)) return true;
  // A stopped script refuses execEx as well.
  const CString execMessage = script.message();
  CString results[2];
  if (!script.callFunction(u"execEx", 0, nullptr, 2, results)) {
    if (script.wasStopped()) return stopped();
    core::logWide(u"Custom action %s: %s", action.name(), execMessage);
    return false;
  }
  const int32_t error = os::parseLong(results[0].c_str());
  if (error != 0) installer_.getMessages()->msgErrorExecuting(action.name(), error, results[1]);
  return true;
}

}  // namespace zet::engine
