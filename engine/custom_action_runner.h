// Running the definition's custom actions at the hook points of the run:
// the actions bound to a hook, in the order of the sequence, each logged
// with its outcome; a failing action stops the rest of its hook. An
// action's files are unpacked into a folder of its own in the temporary
// folder, which is removed again once the action has run.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "model/custom_actions.h"
#include "os/cstring.h"

namespace zet::engine {

class Installer;

using CustomActionList = std::vector<std::shared_ptr<model::CustomAction>>;

class CustomActionRunner : public model::CustomActions {
 public:
  // The creation flags a program action is started with.
  static constexpr uint32_t kProgramCreationFlags = 0x20000;

  // The installer must outlive the runner.
  explicit CustomActionRunner(Installer& installer);

  // Runs every applicable action bound to the hook. With a selection, only
  // actions offered after the installation and named in it run. With
  // skipWhenMakingConfig, a run that only makes a configuration file runs
  // nothing. False when a bound action is missing or one fails.
  bool runByName(const CString& hookName, const std::set<CString>* selection, bool skipWhenMakingConfig);
  // Runs the feature-script action of that name when it applies; false
  // when it is missing or fails, true in every other case.
  bool runFeatureScript(const CString& name);
  // Appends the applicable actions bound to the hook.
  void collectForStep(const CString& hookName, CustomActionList& actions) const;
  // Appends every applicable action named anywhere in the sequence.
  void collectAll(CustomActionList& actions) const;
  // One action with its log lines.
  bool runAction(const model::CustomAction& action);

 private:
  bool execute(const model::CustomAction& action);
  bool unpack(const model::CustomAction& action, const CString& folder);
  void setScriptFolder(const CString& folder);
  bool runProgram(const model::CustomAction& action, const CString& folder);
  bool runScript(const model::CustomAction& action);

  Installer& installer_;
};

// Whether the action brings files of its own in the resource package.
bool hasPackagedFiles(const model::CustomAction& action);

}  // namespace zet::engine
