#include "scripting/installer_script.h"

#include "scripting/enumerators.h"
#include "scripting/hal_methods.h"
#include "scripting/installer_functions.h"
#include "scripting/lua_values.h"

namespace zet::scripting {
namespace {

int getUpdateMode(ScriptInstaller& installer, lua_State* state) {
  lua_pushinteger(state, installer.getUpdateMode());
  return 1;
}

// The script class `Ic`: the installer object, with one read-only property.
const ScriptClass<ScriptInstaller>& icClass() {
  static const ScriptClass<ScriptInstaller> kIc("Ic", {{"UpdateMode", getUpdateMode, nullptr}}, {});
  return kIc;
}

// HalWrapper(hal): a new Hal object over the layer of a Hal object; nothing
// for any other value.
int wrapHal(lua_State* state) {
  platform::PlatformServices* layer = halClass().targetAt(state, 1);
  if (!layer) return 0;
  InstallerScript::pushHalObject(state, *layer);
  return 1;
}

// A global Hal object over the layer; nil when the installer has none.
void setHalGlobal(lua_State* state, const char* name, platform::PlatformServices* layer) {
  if (layer)
    InstallerScript::pushHalObject(state, *layer);
  else
    lua_pushnil(state);
  lua_setglobal(state, name);
}

}  // namespace

InstallerScript::InstallerScript(ScriptInstaller& installer) : installer_(installer), objects_(luaState()) {}

// The objects' holders live in objects_, so the state (and its finalisers)
// goes first.
InstallerScript::~InstallerScript() {
  closeState();
  closeScriptHandles(objects_);
}

void InstallerScript::readResult(int32_t count) {
  result_ = -1;
  lua_State* state = luaState();
  if (count != 1 || !state || lua_gettop(state) < 1) return;
  // Lua integers are 64-bit here; the installer's result is 32-bit.
  result_ = static_cast<int32_t>(lua_tointegerx(state, -1, nullptr));
  lua_pop(state, 1);
}

ScriptInstaller* InstallerScript::getInstallerController(lua_State* state) {
  pushRawGlobal(state, "InstallerController");
  ScriptInstaller* installer = icClass().targetAt(state, -1);
  lua_pop(state, 1);
  return installer;
}

void InstallerScript::pushHalObject(lua_State* state, platform::PlatformServices& layer) {
  halClass().push(state, layer);
}

void InstallerScript::pushIcObject(lua_State* state, ScriptInstaller& installer) {
  icClass().push(state, installer);
}

void InstallerScript::registerFunctions(const CString&) {
  lua_State* state = luaState();
  registerEnumerators(state);
  registerScriptClass(state, halClass());
  registerScriptClass(state, icClass());

  // In redistributable mode HalIn uses the script host's reference; both
  // references address the same object.
  auto input = redistributableMode_ ? installer_.getScriptHostServices() : installer_.getInputServices();
  auto adminInput = installer_.getScriptHostServices();
  auto output = installer_.getPlatformServices();
  // Only these objects may be wrapped by the class constructors.
  icClass().allow(objects_, installer_);
  for (const auto& layer : {input, adminInput, output}) {
    if (!layer) continue;
    halClass().allow(objects_, *layer);
    layers_.insert(layer);
  }

  pushIcObject(state, installer_);
  lua_setglobal(state, "InstallerController");
  setHalGlobal(state, "HalIn", input.get());
  setHalGlobal(state, "HalInAdmin", adminInput.get());
  setHalGlobal(state, "HalOut", output.get());
  setHalGlobal(state, "HalOutBase", output.get());
  setHalGlobal(state, "HalOutAdmin", output.get());

  lua_pushcfunction(state, wrapHal);
  lua_setglobal(state, "HalWrapper");
  registerInstallerFunctions(state);
}

}  // namespace zet::scripting
