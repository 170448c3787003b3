// Helpers of the scripting tests: an installer as scripts see it, over the
// device's platform services in a temporary device root, with layers that
// tell which of them a script used.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "os/cstring.h"
#include "platform/ce_platform_services.h"
#include "scripting/installer_script.h"
#include "scripting/script_installer.h"

namespace zet::scripting {

// The device's services, remembering the paths they were asked to delete.
class RecordingServices : public platform::CePlatformServices {
 public:
  bool deleteFile(const CString& path) override {
    deleted.push_back(path);
    return CePlatformServices::deleteFile(path);
  }
  std::vector<CString> deleted;
};

// Three distinct layers, so that a test sees which one a global addresses;
// the installer of a run shares one object between its two input references.
class TestInstaller : public ScriptInstaller {
 public:
  std::shared_ptr<platform::PlatformServices> getInputServices() override { return input; }
  std::shared_ptr<platform::PlatformServices> getScriptHostServices() override { return scriptHost; }
  std::shared_ptr<platform::PlatformServices> getPlatformServices() override { return output; }
  int32_t getUpdateMode() const override { return updateMode; }
  model::InstallDataDocument& definition() override { return document; }
  model::InstalledProductList& getInstalledProductList() override { return products; }
  bool expandPathMacros(const CString& text, CString& expanded) const override {
    expanded = text;
    return true;
  }
  CString expandMacrosForSide(const CString& text, bool) const override { return text; }

  std::shared_ptr<RecordingServices> input = std::make_shared<RecordingServices>();
  std::shared_ptr<RecordingServices> scriptHost = std::make_shared<RecordingServices>();
  std::shared_ptr<RecordingServices> output = std::make_shared<RecordingServices>();
  int32_t updateMode = 0;
  model::InstallDataDocument document;
  model::InstalledProductList products{output};
};

// An installer script whose Lua state a test may look into.
class InspectableScript : public InstallerScript {
 public:
  using InstallerScript::InstallerScript;
  using InstallerScript::luaState;
};

// An installer script that also gets the library's whole debug library,
// which scripts do not: the binding's guards must hold whatever a script
// could reach.
class ScriptWithDebugLibrary : public InstallerScript {
 public:
  using InstallerScript::InstallerScript;

 protected:
  void registerFunctions(const CString& text) override;
};

// The limits of hosts made while it lives; the defaults come back after.
class ScopedLimits {
 public:
  explicit ScopedLimits(const ScriptLimits& limits) : saved_(scriptLimits()) { setScriptLimits(limits); }
  ~ScopedLimits() { setScriptLimits(saved_); }

 private:
  ScriptLimits saved_;
};

inline ScriptLimits limitsOf(uint32_t timeMs, std::size_t memoryBytes = ScriptLimits().memoryBytes) {
  ScriptLimits limits;
  limits.timeMs = timeMs;
  limits.memoryBytes = memoryBytes;
  return limits;
}

// Loads the script and calls `name` without arguments, asking for up to
// `resultCount` results; the results, or the status and message on failure
// as "status: message".
std::vector<CString> runScript(LuaScriptHost& host, const CString& script, const char16_t* name,
                               int32_t resultCount);

}  // namespace zet::scripting
