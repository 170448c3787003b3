/*
 * Gives installer scripts their global TI_ functions, which reach paths, files, programs,
 * variables, installed products and features. A call that works on the installer finds it through
 * the Lua state, checks its arguments, does the work there or on a platform layer, and pushes the
 * answer. Refused arguments or a missing installer give a fixed failure answer or no result
 * instead of a Lua error, so scripts have to look at what they get back. No state is held between
 * calls here: whatever a script changes lives in the installer, its definition or its product
 * list. registerInstallerFunctions has to run on a state before a script there can call these
 * names.
 */
#include "scripting/installer_functions.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "core/locale_table.h"
#include "core/log.h"
#include "core/logger.h"
#include "core/path_text.h"
#include "core/version.h"
#include "packages/admin_log.h"
#include "platform/file_operations.h"
#include "platform/os_names.h"
#include "platform/path_functions.h"
#include "scripting/custom_action_folder.h"
#include "scripting/hal_methods.h"
#include "scripting/installer_script.h"
#include "scripting/lua_script_host.h"
#include "scripting/lua_values.h"
#include "scripting/script_process.h"

namespace zet::scripting {
namespace {

using platform::PlatformServices;

// Installer variables set by scripts hold for every platform and user.
constexpr int32_t kVariablePlatformAll = 1000;
// Together with the platform value above, this is the key of the one value TI_SetVariableValue
// leaves in a variable.
constexpr int32_t kVariableUserGeneral = 0;
// The action code of a feature removal queued for an installed product.
constexpr int32_t kActionRemove = 1;
// Bit 0 of an installed product's capabilities: its installer takes actions.
constexpr uint32_t kCapabilityActions = 1;
// The message box's buttons and default answers.
constexpr int32_t kIdOk = 1;
// The default for each box type that has a cancel button, including the yes/no/cancel one.
constexpr int32_t kIdCancel = 2;
constexpr int32_t kIdNo = 7;

// Plain lines of the administrative log; the engine writes its own the same way.
void adminLog(const CString& text) { core::writeLog(core::kLogLevel, text); }

// --- arguments ---------------------------------------------------------------------

bool isText(lua_State* state, int index) {
  // The exact type is tested, so nil, a missing argument, booleans and tables are refused, while
  // the number 12 passes and is read as text.
  const int type = lua_type(state, index);
  return type == LUA_TSTRING || type == LUA_TNUMBER;
}

// Numeric text such as "3" is refused by the type test, although lua_tointegerx alone would
// convert it. The flag is needed because a failed conversion also returns 0, which is a valid
// integer.
bool isInteger(lua_State* state, int index) {
  if (lua_type(state, index) != LUA_TNUMBER) return false;
  int isNumber = 0;
  lua_tointegerx(state, index, &isNumber);
  return isNumber != 0;
}

// The arguments from 1 on against the types ('s' text, 'b' boolean, 'i' an
// integral number, 'n' a number or numeric text); the count must be between
// `required` and the number of types. Extra optional arguments of the wrong
// type are refused like required ones.
bool argumentsFit(lua_State* state, const char* types, int required = -1) {
  // An explicit nil counts as an argument, so a call with ("a", nil) has a count of 2 and is then
  // refused for the type of the nil.
  const int count = lua_gettop(state);
  const int all = static_cast<int>(std::strlen(types));
  // With "ss" and no third parameter exactly two arguments pass; with "sbb" and required 1, one to
  // three pass.
  if (count > all || count < (required < 0 ? all : required)) return false;
  // Only the arguments actually given are checked. A caller with optional ones must therefore look
  // at lua_gettop before it relies on them.
  for (int i = 0; i < count; ++i) {
    const int index = i + 1;
    // Starting from false means a letter the switch does not know refuses the call.
    bool fits = false;
    switch (types[i]) {
      case 's':
        fits = isText(state, index);
        break;
      case 'b':
        fits = lua_type(state, index) == LUA_TBOOLEAN;
        break;
      case 'i':
        fits = isInteger(state, index);
        break;
      case 'n':
        // Unlike 'i', this also takes text that Lua can convert, such as "12". The readers of such
        // arguments use lua_tonumber, which converts the same way.
        fits = lua_isnumber(state, index) != 0;
        break;
    }
    if (!fits) return false;
  }
  return true;
}

// A number argument as a list handle; 0 (no entry) for values out of range.
int handleArgument(lua_State* state, int index) {
  // The fraction is dropped, so 2.9 becomes handle 2 and 0.9 becomes 0. The range is tested on the
  // floating-point value before the cast, because converting a number that does not fit an int is
  // undefined; NaN fails both comparisons and gives 0 as well.
  const lua_Number value = std::trunc(lua_tonumber(state, index));
  return value >= 1 && value <= 0x7FFFFFFF ? static_cast<int>(value) : 0;
}

// Keeps the 32 bits and reads them as signed: 0xFFFFFFFF becomes -1.
int32_t int32Argument(lua_State* state, int index) { return static_cast<int32_t>(uint32Argument(state, index)); }

// --- results ---------------------------------------------------------------------------

int pushBoolean(lua_State* state, bool value) {
  // The 1 returned here and in the next two helpers is the number of results Lua takes from the
  // top of the stack, so a script function can return the helper's value directly.
  lua_pushboolean(state, value);
  return 1;
}

int pushInteger(lua_State* state, lua_Integer value) {
  lua_pushinteger(state, value);
  return 1;
}

int pushTextResult(lua_State* state, const CString& text) {
  pushText(state, text);
  return 1;
}

// The value is pushed first and the flag second, so a script receives them as "value, ok". The
// value means something only when the flag is true.
int pushIntegerAndFlag(lua_State* state, lua_Integer value, bool flag) {
  lua_pushinteger(state, value);
  lua_pushboolean(state, flag);
  return 2;
}

// --- what the functions work on ------------------------------------------------------

ScriptInstaller* installerOf(lua_State* state) { return InstallerScript::getInstallerController(state); }

// The global HalIn (true) or HalOut (false), when it is still a Hal object.
PlatformServices* halGlobal(lua_State* state, bool useIn) {
  // The global is read anew on each call, so a script that assigns something else to it loses the
  // layer from then on. The pop leaves only the caller's arguments on the stack; the returned
  // pointer is borrowed, not owned.
  pushRawGlobal(state, useIn ? "HalIn" : "HalOut");
  PlatformServices* layer = halClass().targetAt(state, -1);
  lua_pop(state, 1);
  return layer;
}

// The path is looked up in the current definition each time. The result can be null, and callers
// test it before they use the node.
std::shared_ptr<model::FeatureNode> featureAt(ScriptInstaller& installer, const CString& path) {
  return installer.definition().findNodeByPath(path);
}

// The installed product of a handle, empty for a handle that names none.
std::shared_ptr<model::InstalledProduct> productOf(ScriptInstaller& installer, lua_State* state, int index) {
  // The list is asked with either 0 or a positive int, whatever number the script passed.
  return installer.getInstalledProductList().getProduct(handleArgument(state, index));
}

// The operating-system version of the layer as major.minor.service pack.
bool layerOsVersion(PlatformServices& layer, core::Version& version, uint32_t& servicePack, bool& server) {
  uint32_t major = 0;
  uint32_t minor = 0;
  if (!layer.getOsVersion(major, minor, servicePack, server)) return false;
  version = core::Version::fromNumbers(static_cast<int32_t>(major), static_cast<int32_t>(minor),
                                       static_cast<int32_t>(servicePack), 0);
  return true;
}

// --- paths and files -------------------------------------------------------------------

int solveFolder(lua_State* state, bool inputSide) {
  ScriptInstaller* installer = installerOf(state);
  // A refused call answers empty text, so a script can join the result to other text without first
  // testing for nil.
  if (!argumentsFit(state, "s") || !installer) return pushTextResult(state, CString());
  return pushTextResult(state, installer->expandMacrosForSide(textArgument(state, 1), inputSide));
}

int TI_SolveInHalFolder(lua_State* state) { return solveFolder(state, true); }
int TI_SolveOutHalFolder(lua_State* state) { return solveFolder(state, false); }

int TI_CheckFileVersion(lua_State* state) {
  // A null layer stands for three failures at once: arguments that do not fit, no installer, and a
  // global that is no longer a Hal object. True as the first argument picks HalIn, false HalOut.
  PlatformServices* layer = argumentsFit(state, "bss") && installerOf(state)
                                ? halGlobal(state, lua_toboolean(state, 1) != 0)
                                : nullptr;
  uint32_t major = 0, minor = 0, build = 0, revision = 0;
  core::Version given;
  const CString file = textArgument(state, 2);
  // The order matters: the layer is tested before it is used, and the given version is parsed only
  // once the file's own version has been read.
  if (!layer || !layer->getFileVersion(file, major, minor, build, revision) ||
      !given.parse(textArgument(state, 3).c_str())) {
    adminLog(u"Failed comparing file version");
    // The 0 would also mean equal versions, so only the false beside it tells the script that
    // nothing was compared.
    return pushIntegerAndFlag(state, 0, false);
  }
  const core::Version version = core::Version::fromNumbers(static_cast<int32_t>(major), static_cast<int32_t>(minor),
                                                           static_cast<int32_t>(build), static_cast<int32_t>(revision));
  // The file's version is on the left: with the file at 2.0 and 1.5 given the result is above
  // zero, and with the two swapped it is below.
  const int comparison = version.compare(given);
  adminLog(CString::Formatted(u"Comparing file %s version (%s) with %s:%d", file, version.toString(),
                              given.toString(), comparison));
  return pushIntegerAndFlag(state, comparison, true);
}

int TI_QueryProductState(lua_State* state) { return pushBoolean(state, false); }

int compareOs(lua_State* state, bool newerOrEqual) {
  PlatformServices* layer = argumentsFit(state, "bs") && installerOf(state)
                                ? halGlobal(state, lua_toboolean(state, 1) != 0)
                                : nullptr;
  // A missing layer is folded into the unknown id, so the single test below covers it and the
  // layer is dereferenced only when it is not null.
  const int32_t id = layer ? platform::parseOsName(textArgument(state, 2)) : platform::kOsUnknown;
  core::Version own;
  uint32_t servicePack = 0;
  bool server = false;
  if (id == platform::kOsUnknown || !layerOsVersion(*layer, own, servicePack, server)) {
    return pushIntegerAndFlag(state, 0, false);
  }
  // The layer's version is on the left, so a positive result means the layer's system is newer
  // than the named one.
  const int comparison = own.compare(core::Version::fromText(platform::osVersionText(id).c_str()));
  // The first result is the answer and the second says that a comparison took place.
  lua_pushboolean(state, newerOrEqual ? comparison >= 0 : comparison == 0);
  lua_pushboolean(state, true);
  return 2;
}

// Equal versions answer true here too, since the test is "not older".
int TI_IsOSNewerThan(lua_State* state) { return compareOs(state, true); }
int TI_IsOSEqualTo(lua_State* state) { return compareOs(state, false); }

// The layer named by the only argument, and its OS version; false when
// either is missing.
bool osVersionOfArgument(lua_State* state, uint32_t& servicePack, bool& server) {
  // The boolean chooses between HalIn and HalOut, as in the comparisons above.
  PlatformServices* layer =
      argumentsFit(state, "b") && installerOf(state) ? halGlobal(state, lua_toboolean(state, 1) != 0) : nullptr;
  core::Version version;
  return layer && layerOsVersion(*layer, version, servicePack, server);
}

int TI_IsOSServer(lua_State* state) {
  uint32_t servicePack = 0;
  bool server = false;
  // The call has to stand on the left: it fills server, which is false until then.
  return pushBoolean(state, osVersionOfArgument(state, servicePack, server) && server);
}

int TI_GetOSServicePack(lua_State* state) {
  uint32_t servicePack = 0;
  bool server = false;
  // Whatever a failed query may have left in servicePack is dropped, so failure reads like a
  // system without a service pack.
  if (!osVersionOfArgument(state, servicePack, server)) servicePack = 0;
  return pushInteger(state, servicePack);
}

// --- the user and the log --------------------------------------------------------------

int TI_MessageBox(lua_State* state) {
  // The arguments are checked by hand instead of with argumentsFit, so extra arguments, or a third
  // one of the wrong type, do not refuse the call. Only a missing or unusable text does, with -1.
  const int count = lua_gettop(state);
  if (count < 1 || !isText(state, 1)) return pushInteger(state, -1);
  struct BoxType {
    const char16_t* name;
    uint32_t style;
    int32_t defaultResult;
  };
  static const BoxType kTypes[] = {
      {u"MB_YESNO", 0x24, kIdNo},
      {u"MB_YESNOCANCEL", 0x23, kIdCancel},
      {u"MB_OKCANCEL", 0x01, kIdCancel},
      {u"MB_RETRYCANCEL", 0x25, kIdCancel},
  };
  // These values hold when no type is given or the type matches no entry of the table: style 0 and
  // the answer 1.
  uint32_t style = 0;
  int32_t defaultResult = kIdOk;
  const CString type = count >= 2 ? textArgument(state, 2) : CString();
  for (const BoxType& known : kTypes) {
    // Names match in any letter case. They differ from one another, so at most one entry applies
    // and the loop needs no early exit.
    if (type.CompareNoCase(known.name) != 0) continue;
    style = known.style;
    defaultResult = known.defaultResult;
  }
  // A number as third argument replaces the type's own default: a silent MB_YESNO answers 7, but 6
  // when the script passes 6. Numeric text such as "6" is ignored, because the exact type is
  // tested.
  if (count >= 3 && lua_type(state, 3) == LUA_TNUMBER) defaultResult = int32Argument(state, 3);
  const CString text = textArgumentCut(state, 1, kMaxScriptTextBytes, "TI_MessageBox");
  ScriptInstaller* installer = installerOf(state);
  // Without an installer or in a silent run no box may wait for a user, so the text goes to the
  // log and the script gets the default answer at once.
  if (!installer || installer->isSilent()) {
    adminLog(text);
    core::logFlush();
    return pushInteger(state, defaultResult);
  }
  // Declared outside the block because the block's end is what ends the pause; the result must
  // still be there afterwards.
  int32_t pressed = 0;
  {
    // However long the box waits for the user, the script is not running.
    ScriptClockPause pause(state);
    pressed = installer->showScriptMessageBox(text, style, defaultResult);
  }
  return pushInteger(state, pressed);
}

int TI_FormatLanguage(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  if (!argumentsFit(state, "s") || !installer) return pushTextResult(state, CString());
  const CString format = textArgument(state, 1);
  const uint16_t language = installer->getLanguageId();
  CString text;
  if (format.CompareNoCase(u"d") == 0) {
    // The numeric form: language id 1033 becomes "1033".
    text = CString::Formatted(u"%u", static_cast<uint32_t>(language));
  } else if (format.CompareNoCase(u"5") == 0 && !core::languageIdToCode(language, text)) {
    // Reached only when the lookup for "5" failed; on success text already holds the code. A
    // format other than "d" and "5" leaves text empty as well.
    text.Empty();
  }
  return pushTextResult(state, text);
}

int TI_GetCustomActionExecFolder(lua_State* state) { return pushTextResult(state, getCustomActionExecFolder()); }

int TI_LogMessage(lua_State* state) {
  // The second argument is optional. A refused call logs nothing and gives the script no sign of
  // it.
  if (!argumentsFit(state, "ss", 1)) return 0;
  const CString text = textArgumentCut(state, 1, kMaxScriptTextBytes, "TI_LogMessage");
  // Only the word ERROR, in any letter case, chooses the section form; another second argument is
  // accepted and the text is logged as a plain line.
  if (lua_gettop(state) == 2 && textArgument(state, 2).CompareNoCase(u"ERROR") == 0) {
    packages::adminLogSection(text);
  } else {
    adminLog(text);
  }
  return 0;
}

// Services are not part of the device: every service function answers -1.
int TI_Service(lua_State* state) { return pushInteger(state, -1); }

// --- programs on the target --------------------------------------------------------------

// The command registered for the verb of the file's type, with "%1" as the file.
bool associatedCommand(PlatformServices& layer, const CString& file, const CString& verb, CString& command) {
  // The lookup takes two steps: the extension's key names a program id, and that id's key holds
  // the command. An empty result at either step counts as "not registered".
  const CString extension = core::getExtension(file);
  CString progId;
  if (extension.IsEmpty() || !layer.readRegistryString(os::HKEY_CLASSES_ROOT, u"." + extension, 0, u"", progId) ||
      progId.IsEmpty()) {
    return false;
  }
  // For a.txt with the program id txtfile and an empty verb this reads txtfile\shell\open\command.
  const CString key = progId + u"\\shell\\" + (verb.IsEmpty() ? CString(u"open") : verb) + u"\\command";
  if (!layer.readRegistryString(os::HKEY_CLASSES_ROOT, key, 0, u"", command) || command.IsEmpty()) return false;
  // The file takes the place of %1, and any quotes around it come from the registered command. A
  // command without the placeholder gets the quoted file at its end: viewer.exe becomes viewer.exe
  // "C:\a.txt".
  if (command.Replace(u"%1", file.c_str()) == 0) command += u" \"" + file + u"\"";
  return true;
}

// Programs start themselves; other files start the program their type is
// registered with for the verb. The shell does not wait.
int TI_ShellExecuteEx(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  if (!argumentsFit(state, "ss") || !installer) return pushInteger(state, -1);
  const CString verb = textArgument(state, 1);
  const CString file = textArgument(state, 2);
  auto layer = installer->getPlatformServices();
  os::ProcessInformation process;
  bool started = false;
  CString command;
  // For an .exe the verb plays no part; it is used only to look up a registered command.
  if (platform::hasExtension(file, u"exe")) {
    started = layer->createProcess(file, CString(), 0, process);
  } else if (associatedCommand(*layer, file, verb, command)) {
    // The program name stays empty because the registered command line already contains the
    // program along with its arguments.
    started = layer->createProcess(CString(), command, 0, process);
  }
  // The handles are filled only by a successful start. Closing them does not end the program; it
  // gives up this process's hold on it, which would otherwise leak with each call.
  if (started) {
    os::closeHandle(process.thread);
    os::closeHandle(process.process);
  }
  // Scripts can tell three cases apart: -1 for a refused call, 0 for a program that did not start,
  // 1 for one that did.
  return pushInteger(state, started ? 1 : 0);
}

int copyBetween(lua_State* state, bool outToIn) {
  ScriptInstaller* installer = installerOf(state);
  if (!argumentsFit(state, "ss") || !installer) return pushInteger(state, -1);
  // source and target below refer to what these two locals hold, so the locals must last until the
  // copy has returned.
  auto input = installer->getInputServices();
  auto output = installer->getPlatformServices();
  PlatformServices& source = outToIn ? *output : *input;
  PlatformServices& target = outToIn ? *input : *output;
  // The first path is read on the source layer and the second on the target layer, whichever
  // direction was chosen. A failed copy answers 0, a refused call -1.
  return pushInteger(state,
                     platform::copyFileBetweenServices(source, textArgument(state, 1), target, textArgument(state, 2))
                         ? 1
                         : 0);
}

int TI_CopyFileFromOutToInHal(lua_State* state) { return copyBetween(state, true); }
int TI_CopyFileFromInToOutHal(lua_State* state) { return copyBetween(state, false); }

// The program of a macro path on the output side, run there to its end (or
// to the end of the script's time).
bool runOnTarget(lua_State* state, ScriptInstaller& installer, const CString& programMacroPath,
                 const CString& arguments, CString& program, uint32_t& exitCode, ProgramWait& wait) {
  // When the path does not expand, exitCode and wait keep the values the caller set beforehand, so
  // callers have to initialise both.
  if (!installer.expandPathMacros(programMacroPath, program)) return false;
  return runScriptProgram(state, *installer.getPlatformServices(), program, arguments, 0, platform::kWaitForever,
                          exitCode, wait);
}

int TI_InstallMsi(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  if (!argumentsFit(state, "sbb", 1) || !installer) return pushIntegerAndFlag(state, -1, false);
  // With the package alone the call installs, and it is not quiet. Only an explicit false as
  // second argument turns it into a removal.
  const bool install = lua_gettop(state) < 2 || lua_toboolean(state, 2);
  const bool quiet = lua_gettop(state) >= 3 && lua_toboolean(state, 3);
  // The package name is taken relative to the custom action folder, and its forward slashes become
  // backslashes on the next line, so a script may write "sub/app.msi".
  CString package = platform::combinePath(getCustomActionExecFolder(), textArgument(state, 1));
  package.Replace(u'/', u'\\');
  // The quotes keep a path with spaces one argument. A quiet removal of app.msi gives /x, the
  // quoted full path and /q.
  const CString arguments = CString(install ? u"/i " : u"/x ") + u"\"" + package + u"\"" + (quiet ? u" /q" : u"");
  CString program;
  uint32_t exitCode = 0;
  ProgramWait wait = ProgramWait::kEnded;
  if (!runOnTarget(state, *installer, u"<SYSTEM>\\msiexec.exe", arguments, program, exitCode, wait)) {
    return pushIntegerAndFlag(state, -1, false);
  }
  // When the script was stopped during the wait, the exit code is not passed on; the stop takes
  // the place of a result.
  if (wait == ProgramWait::kStopped) return LuaScriptHost::stopNow(state);
  // The flag says that the program ran, not that it succeeded: an exit code of 5 is returned as 5,
  // true. Codes above 0x7FFFFFFF arrive as negative numbers.
  return pushIntegerAndFlag(state, static_cast<int32_t>(exitCode), true);
}

int runRegAsm(lua_State* state, bool registering) {
  ScriptInstaller* installer = installerOf(state);
  if (!argumentsFit(state, "siis", 3) || !installer) return pushBoolean(state, false);
  const lua_Integer bits = lua_tointeger(state, 2);
  const lua_Integer framework = lua_tointeger(state, 3);
  // Other combinations are refused here because the path below knows only two folders for each
  // choice; without the test, 16 bits would be treated as 32 and framework 3 as 4.
  if ((bits != 32 && bits != 64) || (framework != 2 && framework != 4)) return pushBoolean(state, false);
  // 64 and 4 give <WINDOWS>\Microsoft.NET\Framework64\v4.0.30319\RegAsm.exe. The macro is expanded
  // later, in runOnTarget, for the output side.
  const CString program = CString(u"<WINDOWS>\\Microsoft.NET\\") + (bits == 64 ? u"Framework64" : u"Framework") +
                          (framework == 2 ? u"\\v2.0.50727" : u"\\v4.0.30319") + u"\\RegAsm.exe";
  CString assembly;
  // An assembly path that does not expand is taken as it is.
  if (!installer->expandPathMacros(textArgument(state, 1), assembly)) assembly = textArgument(state, 1);
  CString options = registering ? u"/tlb /codebase /silent" : u"/unregister /silent";
  // The script's options replace the default ones as a whole. A caller of TI_UnregAsm that passes
  // its own must include /unregister, or the tool is not told to unregister.
  if (lua_gettop(state) >= 4) options = textArgument(state, 4);
  const CString arguments = u"\"" + assembly + u"\" " + options;
  CString resolved;
  // Starts at -1 so that a path that does not expand is logged with -1 and not with 0, which would
  // look like success.
  uint32_t exitCode = static_cast<uint32_t>(-1);
  ProgramWait wait = ProgramWait::kEnded;
  const bool started = runOnTarget(state, *installer, program, arguments, resolved, exitCode, wait);
  // Tested before started and the exit code, so that a stopped script is not logged as a failed
  // registration.
  if (wait == ProgramWait::kStopped) return LuaScriptHost::stopNow(state);
  // The log shows the expanded program path when there is one and otherwise the macro path, so a
  // failed expansion can be recognised there.
  const CString name = u"REGASM: " + (resolved.IsEmpty() ? program : resolved) + u" " + arguments;
  if (!started || exitCode != 0) {
    packages::adminLogErrorInvoking(name, static_cast<int32_t>(exitCode));
    return pushBoolean(state, false);
  }
  adminLog(name);
  return pushBoolean(state, true);
}

int TI_RegAsm(lua_State* state) { return runRegAsm(state, true); }
int TI_UnregAsm(lua_State* state) { return runRegAsm(state, false); }

// --- variables, versions, run state -------------------------------------------------------

int TI_GetVariableValue(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  if (!argumentsFit(state, "s") || !installer) return pushTextResult(state, CString());
  CString name = textArgument(state, 1);
  // The brackets are optional for the script: Dir and <Dir> ask for the same variable.
  if (name.Left(1) != u"<" || name.Right(1) != u">") name = u"<" + name + u">";
  CString value;
  // An unknown variable answers empty text, so the script cannot tell it from one whose value is
  // empty.
  if (!installer->expandPathMacros(name, value)) value.Empty();
  return pushTextResult(state, value);
}

int TI_SetVariableValue(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  if (!argumentsFit(state, "ss") || !installer) return pushInteger(state, -1);
  // What the installer keeps (the value, and a new variable's name, in
  // UTF-16) counts against the script's memory; what it drops (the old
  // values, and what the texts take less than was counted) is given back.
  const std::size_t counted = 2 * (textArgumentBytes(state, 1) + textArgumentBytes(state, 2));
  // The memory is claimed before the definition is touched, so a refusal leaves the variable as it
  // was.
  if (!LuaScriptHost::keep(state, counted)) return LuaScriptHost::stopForMemory(state);
  const CString name = textArgument(state, 1);
  CString value = textArgument(state, 2);
  // Must be computed before value is moved away below. With UTF-8 input the difference cannot be
  // negative, since each byte yields at most one UTF-16 unit: name "Dir" and value "é" count 2 *
  // (3 + 2) = 10 bytes, keep 2 * (3 + 1) = 8 and give back 2.
  std::size_t dropped = counted - 2 * static_cast<std::size_t>(name.GetLength() + value.GetLength());
  model::InstallDataDocument& definition = installer->definition();
  auto variable = definition.find(name);
  if (variable) {
    // The variable already holds its name, so the claim for the new copy is returned, followed by
    // that of each old value. For "Dir" with an old value of five units that is 6 + 10 bytes. The
    // sum has to be taken before clearValues.
    dropped += 2 * static_cast<std::size_t>(name.GetLength());
    for (const auto& old : variable->values()) dropped += 2 * static_cast<std::size_t>(old.second.GetLength());
  } else {
    // A name that is not found creates the variable. Its name stays counted, because the
    // definition now keeps it.
    variable = std::make_shared<model::InstallerVariable>();
    variable->setName(name);
    definition.append(variable);
  }
  // Values set for particular platforms or users go too, so that none of them can take precedence
  // over the one set next.
  variable->clearValues();
  variable->setValue(kVariablePlatformAll, kVariableUserGeneral, std::move(value));
  // Given back last, once the old values are really gone.
  LuaScriptHost::release(state, dropped);
  return pushInteger(state, 1);
}

// The code given, or the input layer's last error; the call answers with
// its last argument.
int TI_SetRedistLastError(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  // The second argument must be a number or numeric text even when the first is false and its
  // value is not used.
  if (!argumentsFit(state, "bn") || !installer) return 0;
  if (lua_toboolean(state, 1)) {
    installer->setRedistLastError(static_cast<int32_t>(std::trunc(lua_tonumber(state, 2))));
  } else {
    installer->setRedistLastError(static_cast<int32_t>(installer->getInputServices()->getLastError()));
  }
  // Nothing was pushed, so the top of the stack is still the second argument. Pushing anything
  // before this line would change the answer. Called with (false, 5) the script gets 5, whatever
  // code was stored.
  return 1;
}

int TI_GetRedistLastError(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  // Without an installer the answer is 0, the same as a stored 0.
  return pushInteger(state, installer ? installer->getRedistLastError() : 0);
}

int TI_OverrideLaunchProgram(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  if (argumentsFit(state, "ss") && installer) {
    installer->overrideLaunchProgram(textArgument(state, 1), textArgument(state, 2));
  }
  return 0;
}

int TI_EnableInstallOnFeatSel(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  if (argumentsFit(state, "b") && installer) installer->setInstallOnFeatureSelection(lua_toboolean(state, 1) != 0);
  return 0;
}

int TI_HasMadeChanges(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  return pushBoolean(state, installer && installer->hasMadeChanges());
}

int TI_GetCustomLanguageFileName(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  return pushTextResult(state, installer ? installer->customLanguageFileName() : CString());
}

int TI_CompareVersions(lua_State* state) {
  core::Version first;
  core::Version second;
  // The arguments are checked first and the second text is parsed only if the first was valid.
  if (!argumentsFit(state, "ss") || !first.parse(textArgument(state, 1).c_str()) ||
      !second.parse(textArgument(state, 2).c_str())) {
    adminLog(u"Failed comparing values");
    // The -1 alone could be read as "the first is older"; the false marks it as a failure.
    return pushIntegerAndFlag(state, -1, false);
  }
  const int comparison = first.compare(second);
  adminLog(CString::Formatted(u"Comparing %s with %s:%d", first.toString(), second.toString(), comparison));
  return pushIntegerAndFlag(state, comparison, true);
}

// --- installed products -------------------------------------------------------------------

int TI_InstalledProductLoad(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  if (!argumentsFit(state, "s") || !installer) return pushInteger(state, -1);
  // The list's number is handed on unchanged. The product functions below take a handle as first
  // argument and look it up in this same list.
  return pushInteger(state, installer->getInstalledProductList().load(textArgument(state, 1)));
}

int TI_InstalledProductIsFeatureInstalled(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  if (!argumentsFit(state, "ns") || !installer) return pushBoolean(state, false);
  const auto product = productOf(*installer, state, 1);
  const CString name = textArgument(state, 2);
  // The product is tested in the loop condition, so an unknown handle skips the loop and answers
  // false. Names are compared without regard to letter case.
  for (int i = 0; product && i < product->getFeatureCount(); ++i) {
    if (product->getFeature(i)->name().CompareNoCase(name.c_str()) == 0) return pushBoolean(state, true);
  }
  return pushBoolean(state, false);
}

int TI_InstalledProductInstallerSupport(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  if (!argumentsFit(state, "ns") || !installer) return pushBoolean(state, false);
  const auto product = productOf(*installer, state, 1);
  if (!product) return pushBoolean(state, false);
  // Only this one name is checked against the product's capabilities; for another name a known
  // product answers true.
  if (textArgument(state, 2).CompareNoCase(u"RoboActions") != 0) return pushBoolean(state, true);
  // Other capability bits are ignored: 5 has bit 0 set and gives true, 4 gives false.
  return pushBoolean(state, (product->getCapabilities() & kCapabilityActions) != 0);
}

int TI_InstalledProductSendActions(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  if (!argumentsFit(state, "nss") || !installer) return 0;
  const auto product = productOf(*installer, state, 1);
  // The capability is tested again here, so a script that skipped the support query still cannot
  // queue an action for a product without it. An unsuitable product or a command other than
  // "remove" is dropped without notice.
  if (product && (product->getCapabilities() & kCapabilityActions) != 0 &&
      textArgument(state, 2).CompareNoCase(u"remove") == 0) {
    // The list takes the handle, not the product, so the argument is converted a second time, in
    // the same way as in productOf.
    installer->getInstalledProductList().addAction(handleArgument(state, 1), kActionRemove, textArgument(state, 3));
  }
  return 0;
}

// --- features --------------------------------------------------------------------------------

int TI_IsFeatureSelected(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  if (!argumentsFit(state, "s") || !installer) return pushBoolean(state, false);
  const auto feature = featureAt(*installer, textArgument(state, 1));
  // An unknown path answers false, like a feature that is not selected.
  return pushBoolean(state, feature && installer->isFeatureSelected(feature));
}

int TI_SelectFeature(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  if (!argumentsFit(state, "sb") || !installer) return 0;
  const auto feature = featureAt(*installer, textArgument(state, 1));
  if (!feature) return 0;
  // The two directions use different operations: true goes through selectFeature, false through
  // deselectFeatureTree.
  if (lua_toboolean(state, 2)) {
    installer->selectFeature(feature);
  } else {
    installer->deselectFeatureTree(feature);
  }
  return 0;
}

int TI_HideFeature(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  if (!argumentsFit(state, "s") || !installer) return 0;
  const auto feature = featureAt(*installer, textArgument(state, 1));
  // A node without a parent cannot be hidden this way; the call then does nothing.
  const auto parent = feature ? feature->parent() : nullptr;
  // The node is taken out of the tree, not marked, so a script that walks the subfeatures by index
  // should expect count and positions to change. The local pointer keeps the node alive during the
  // removal.
  if (parent) parent->removeChild(feature);
  return 0;
}

int TI_GetSubFeaturesCount(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  if (!argumentsFit(state, "s") || !installer) return pushInteger(state, 0);
  const auto feature = featureAt(*installer, textArgument(state, 1));
  // 0 stands both for a feature without children and for a path that names none.
  return pushInteger(state, feature ? feature->getChildCount() : 0);
}

int TI_GetSubFeatureFullName(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  const auto feature =
      argumentsFit(state, "si") && installer ? featureAt(*installer, textArgument(state, 1)) : nullptr;
  // Compared as unsigned: a negative index is past the end.
  const lua_Integer index = feature ? lua_tointeger(state, 2) : -1;
  // Positions start at 0, not at 1 as is usual in Lua: with three children 0 to 2 are valid and 3
  // is refused. The feature is tested first because the count is read from it.
  if (!feature || index < 0 || index >= feature->getChildCount()) {
    lua_pushboolean(state, false);
    lua_pushliteral(state, "");
    return 2;
  }
  lua_pushboolean(state, true);
  // The range test above ensures that the cast to int keeps the value.
  pushText(state, feature->getChild(static_cast<int>(index))->fullName());
  return 2;
}

int TI_SetFeatureProperty(lua_State* state) {
  ScriptInstaller* installer = installerOf(state);
  if (!argumentsFit(state, "sss") || !installer) return 0;
  const auto feature = featureAt(*installer, textArgument(state, 1));
  if (!feature) return 0;
  const CString property = textArgument(state, 2);
  const CString value = textArgument(state, 3);
  // Property names must match exactly, letter case included, so "Description" changes nothing. An
  // unknown property is ignored without notice.
  if (property == u"description") {
    feature->setDescription(value);
  } else if (property == u"preselection") {
    feature->setSelection(model::parseSelection(value));
  } else if (property == u"display") {
    feature->setVisibility(model::parseVisibility(value));
  }
  return 0;
}

// The left column is the name scripts call, so renaming an entry breaks scripts that use it. The
// five service names share one function.
const luaL_Reg kFunctions[] = {
    {"TI_SolveInHalFolder", TI_SolveInHalFolder},
    {"TI_SolveOutHalFolder", TI_SolveOutHalFolder},
    {"TI_CheckFileVersion", TI_CheckFileVersion},
    {"TI_QueryProductState", TI_QueryProductState},
    {"TI_IsOSNewerThan", TI_IsOSNewerThan},
    {"TI_IsOSEqualTo", TI_IsOSEqualTo},
    {"TI_IsOSServer", TI_IsOSServer},
    {"TI_GetOSServicePack", TI_GetOSServicePack},
    {"TI_MessageBox", TI_MessageBox},
    {"TI_FormatLanguage", TI_FormatLanguage},
    {"TI_GetCustomActionExecFolder", TI_GetCustomActionExecFolder},
    {"TI_ServiceCreate", TI_Service},
    {"TI_ServiceDelete", TI_Service},
    {"TI_ServiceStart", TI_Service},
    {"TI_ServiceStop", TI_Service},
    {"TI_ServiceQueryStatus", TI_Service},
    {"TI_ShellExecuteEx", TI_ShellExecuteEx},
    {"TI_CopyFileFromOutToInHal", TI_CopyFileFromOutToInHal},
    {"TI_CopyFileFromInToOutHal", TI_CopyFileFromInToOutHal},
    {"TI_GetVariableValue", TI_GetVariableValue},
    {"TI_SetVariableValue", TI_SetVariableValue},
    {"TI_SetRedistLastError", TI_SetRedistLastError},
    {"TI_GetRedistLastError", TI_GetRedistLastError},
    {"TI_IsFeatureSelected", TI_IsFeatureSelected},
    {"TI_SelectFeature", TI_SelectFeature},
    {"TI_OverrideLaunchProgram", TI_OverrideLaunchProgram},
    {"TI_EnableInstallOnFeatSel", TI_EnableInstallOnFeatSel},
    {"TI_InstallMsi", TI_InstallMsi},
    {"TI_RegAsm", TI_RegAsm},
    {"TI_UnregAsm", TI_UnregAsm},
    {"TI_HasMadeChanges", TI_HasMadeChanges},
    {"TI_GetCustomLanguageFileName", TI_GetCustomLanguageFileName},
    {"TI_CompareVersions", TI_CompareVersions},
    {"TI_InstalledProductLoad", TI_InstalledProductLoad},
    {"TI_InstalledProductIsFeatureInstalled", TI_InstalledProductIsFeatureInstalled},
    {"TI_InstalledProductInstallerSupport", TI_InstalledProductInstallerSupport},
    {"TI_InstalledProductSendActions", TI_InstalledProductSendActions},
    {"TI_HideFeature", TI_HideFeature},
    {"TI_LogMessage", TI_LogMessage},
    {"TI_GetSubFeaturesCount", TI_GetSubFeaturesCount},
    {"TI_GetSubFeatureFullName", TI_GetSubFeatureFullName},
    {"TI_SetFeatureProperty", TI_SetFeatureProperty},
};
// Stops the build when an entry is added or lost without the number being changed too.
static_assert(sizeof kFunctions / sizeof kFunctions[0] == 42, "forty-two installer functions");

}  // namespace

// Sets one global for each table entry and replaces a global that already has the name. The
// installer is not needed yet, since the functions look it up only when they are called.
void registerInstallerFunctions(lua_State* state) {
  for (const luaL_Reg& function : kFunctions) {
    lua_pushcfunction(state, function.func);
    lua_setglobal(state, function.name);
  }
}

}  // namespace zet::scripting
