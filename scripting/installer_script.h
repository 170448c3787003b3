// The script host every installer script runs in. Before each load it gives
// the script the installer's vocabulary: the `Enumerators` table, the
// classes `Hal` (a platform-services layer) and `Ic` (the installer), the
// global objects InstallerController, HalIn, HalInAdmin, HalOut, HalOutBase
// and HalOutAdmin, and the function HalWrapper.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "scripting/lua_script_host.h"
#include "scripting/script_class.h"
#include "scripting/script_installer.h"

namespace zet::scripting {

class InstallerScript : public LuaScriptHost {
 public:
  // The installer is not owned and outlives the script.
  explicit InstallerScript(ScriptInstaller& installer);
  ~InstallerScript() override;

  // HalIn then addresses the script host's reference to the input services;
  // the redistributables step sets it before loading a redistributable's
  // script.
  void setRedistributableMode(bool mode) { redistributableMode_ = mode; }
  // With one result on top of the stack: keeps it as an integer and pops it;
  // otherwise the result is -1.
  void readResult(int32_t count) override;
  int32_t result() const { return result_; }

  // The installer the global InstallerController holds now; null when a
  // script replaced it with something else.
  static ScriptInstaller* getInstallerController(lua_State* state);

  static void pushHalObject(lua_State* state, platform::PlatformServices& layer);
  static void pushIcObject(lua_State* state, ScriptInstaller& installer);

 protected:
  void registerFunctions(const CString& text) override;
  uint32_t cancelCount() const override { return installer_.scriptCancelCount(); }

 private:
  ScriptInstaller& installer_;
  int32_t result_ = -1;
  bool redistributableMode_ = false;
  ScriptObjects objects_;
  // Every layer an object was made over, held for the script's life.
  std::set<std::shared_ptr<platform::PlatformServices>> layers_;
};

}  // namespace zet::scripting
