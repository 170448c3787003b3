// What the scripts of a run reach of the run's installer object. The
// installer implements it; the scripting bridge never sees more of it. The
// object itself is what the script object `InstallerController` holds.
#pragma once

#include <cstdint>
#include <memory>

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
};

}  // namespace zet::scripting
