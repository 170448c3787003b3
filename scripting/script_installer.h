// What the scripts of a run reach of the run's installer object. The
// installer implements it; the scripting bridge never sees more of it. The
// object itself is what the script object `InstallerController` holds.
#pragma once

#include <cstdint>
#include <memory>

#include "model/feature_node.h"
#include "model/install_data.h"
#include "model/installed_product_list.h"
#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::scripting {

class ScriptInstaller {
 public:
  virtual ~ScriptInstaller() = default;

  // The input platform services (the system the installer runs on), as the
  // installer uses them for its own file work.
  virtual std::shared_ptr<platform::PlatformServices> getInputServices() = 0;
  // The same input platform services, through the reference the installer
  // keeps for the script host.
  virtual std::shared_ptr<platform::PlatformServices> getScriptHostServices() = 0;
  // The output platform services (the system installed to).
  virtual std::shared_ptr<platform::PlatformServices> getPlatformServices() = 0;
  // The update mode of the run: 0 none, 1 new version, 2 features.
  virtual int32_t getUpdateMode() const = 0;

  // The definition: its features and installer variables.
  virtual model::InstallDataDocument& definition() = 0;
  // The installed products scripts load by folder.
  virtual model::InstalledProductList& getInstalledProductList() = 0;

  // The text's path macros expanded for the output side; false when a macro
  // cannot be expanded.
  virtual bool expandPathMacros(const CString& text, CString& expanded) const = 0;
  // The same for the input or the output side; empty on failure.
  virtual CString expandMacrosForSide(const CString& text, bool inputSide) const = 0;

  // The run asks nothing of the user (the silent option).
  virtual bool isSilent() const { return false; }
  // How often the user cancelled the run so far; a script running when it
  // changes is stopped.
  virtual uint32_t scriptCancelCount() const { return 0; }
  // A message box with the style's buttons: the button pressed, or the
  // default result when nobody can answer.
  virtual int32_t showScriptMessageBox(const CString& /*text*/, uint32_t /*style*/, int32_t defaultResult) {
    return defaultResult;
  }
  // The run's language; 0 while none is chosen.
  virtual uint16_t getLanguageId() const { return 0; }
  virtual CString customLanguageFileName() const { return {}; }

  virtual int32_t getRedistLastError() const { return 0; }
  virtual void setRedistLastError(int32_t /*error*/) {}
  virtual bool hasMadeChanges() const { return false; }

  // The selection of features.
  virtual bool isFeatureSelected(const std::shared_ptr<model::FeatureNode>& /*feature*/) const { return false; }
  virtual void selectFeature(const std::shared_ptr<model::FeatureNode>& /*feature*/) {}
  // The feature and its hidden component features leave the selection.
  virtual void deselectFeatureTree(const std::shared_ptr<model::FeatureNode>& /*feature*/) {}

  // The program (and its arguments) launched after the installation.
  virtual void overrideLaunchProgram(const CString& /*program*/, const CString& /*arguments*/) {}
  virtual void setInstallOnFeatureSelection(bool /*install*/) {}
};

}  // namespace zet::scripting
