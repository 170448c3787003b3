// The settings part of every installer definition: its installer variables
// and its project settings. Path macros are expanded against it.
#pragma once

#include "model/installer_variables.h"
#include "model/project_settings.h"

namespace zet::model {

class InstallDataBase : public InstallerVariableList {
 public:
  // The project settings fall back on the process-wide defaults.
  ProjectSettings& projectSettings() { return projectSettings_; }
  const ProjectSettings& projectSettings() const { return projectSettings_; }

 private:
  ProjectSettings projectSettings_;
};

}  // namespace zet::model
