// Running the definition's custom actions at the hook points of the run:
// the actions bound to a hook, in the order of the sequence, each logged
// with its outcome; a failing action stops the rest of its hook.
#pragma once

#include <memory>
#include <set>

#include "model/custom_actions.h"
#include "os/cstring.h"

namespace zet::engine {

class Installer;

class CustomActionRunner : public model::CustomActions {
 public:
  // The installer must outlive the runner.
  explicit CustomActionRunner(Installer& installer);

  // Runs every applicable action bound to the hook. With a selection, only
  // actions offered after the installation and named in it run. With
  // skipWhenMakingConfig, a run that only makes a configuration file runs
  // nothing. False when a bound action is missing or one fails.
  bool runByName(const CString& hookName, const std::set<CString>* selection, bool skipWhenMakingConfig);
  // One action with its log lines.
  bool runAction(const model::CustomAction& action);

 private:
  bool execute(const model::CustomAction& action);
  bool runScript(const model::CustomAction& action);

  Installer& installer_;
};

}  // namespace zet::engine
