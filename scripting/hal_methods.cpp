/*
 * Exposes the platform services to Lua as the class "Hal". The bound functions read their
 * arguments from the stack, call a service, push the results and return how many they pushed. Open
 * files and registry keys reach a script as light userdata and are also recorded in the state's
 * ScriptObjects; a handle argument is checked against that record before use, and closing takes it
 * out again. closeScriptHandles releases what a script left open. Constants are passed by name and
 * resolved through the Enumerators table, which must therefore exist before the methods that need
 * it are called.
 */
#include "scripting/hal_methods.h"

#include <string>

#include "core/log.h"
#include "core/version.h"
#include "os/code_page.h"
#include "platform/file_operations.h"
#include "platform/os_names.h"
#include "scripting/enumerators.h"
#include "scripting/lua_script_host.h"
#include "scripting/lua_values.h"
#include "scripting/script_process.h"

namespace zet::scripting {
namespace {

using platform::PlatformServices;

// Kinds of the handles a script holds.
constexpr int kFileHandle = 0;
// The kind is part of a handle's identity, so a file handle given to a registry method is refused
// even if the numbers agree. closeScriptHandles takes every kind other than kFileHandle for a
// registry key, so a further kind needs its own branch there.
constexpr int kRegistryKeyHandle = 1;
// What readTextFile reads at most for one line, so that a file without line
// feeds cannot exhaust the memory.
constexpr std::size_t kMaxLineBytes = 1 << 20;

// Returns the result count Lua expects, so a method can end with a single return of this call.
int pushOk(lua_State* state, bool ok) {
  lua_pushboolean(state, ok);
  return 1;
}

// A 64-bit quantity of the layer reaches scripts as its low 32 bits.
void pushLow32(lua_State* state, uint64_t value) { lua_pushinteger(state, static_cast<uint32_t>(value)); }

// The text lies below the flag, so a script receives the text first. The returned 2 counts only
// these values; regEnumKeys, which pushes a name beforehand, ignores it and returns 3.
int pushTextAndOk(lua_State* state, const CString& text, bool ok) {
  pushText(state, text);
  lua_pushboolean(state, ok);
  return 2;
}

// --- handles ---------------------------------------------------------------------------

void pushHandle(lua_State* state, PlatformServices& hal, int kind, uintptr_t value) {
  // The services object, the kind and the value together form the record. handleArgument and the
  // closing methods must use the same three, or the handle is not found.
  ScriptObjects::of(state)->addHandle(&hal, kind, value);
  lua_pushlightuserdata(state, reinterpret_cast<void*>(value));
}

// The handle at the index when this layer opened it for the script and it
// is still open; false for anything else, forged values included.
bool handleArgument(PlatformServices& hal, lua_State* state, int index, int kind, uintptr_t& value) {
  // The failure results of openFile (-1) and of the key methods (0) are integers, not light
  // userdata, so a script that passes them on without checking is turned away here.
  if (lua_type(state, index) != LUA_TLIGHTUSERDATA) return false;
  // Written before the record is consulted, so value means something to the caller only when the
  // function returns true.
  value = reinterpret_cast<uintptr_t>(lua_touserdata(state, index));
  return ScriptObjects::of(state)->hasHandle(&hal, kind, value);
}

// Narrows a checked handle to the file type. On false the caller's file keeps its old value, which
// is why callers start with INVALID_HANDLE_VALUE and leave early.
bool fileArgument(PlatformServices& hal, lua_State* state, int index, platform::FileHandleValue& file) {
  uintptr_t value = 0;
  if (!handleArgument(hal, state, index, kFileHandle, value)) return false;
  file = static_cast<platform::FileHandleValue>(value);
  return true;
}

// The registry counterpart of fileArgument: the same check with the other kind, and key is
// likewise left alone on false.
bool keyArgument(PlatformServices& hal, lua_State* state, int index, platform::RegistryKey& key) {
  uintptr_t value = 0;
  if (!handleArgument(hal, state, index, kRegistryKeyHandle, value)) return false;
  key = static_cast<platform::RegistryKey>(value);
  return true;
}

// --- constants ----------------------------------------------------------------------------

// The constant named by the text at the index, looked up in Enumerators now.
bool constantArgument(lua_State* state, int index, int32_t& value) {
  // The type is tested first because lua_tostring would accept a number too and turn it into a
  // string in place on the stack. A script must pass "WRITE", not 1.
  if (lua_type(state, index) != LUA_TSTRING) return false;
  return getEnumeratorValue(state, lua_tostring(state, index), value);
}

// Root, sub-key and view of the registry methods that name a key by path.
struct KeyPath {
  platform::RegistryKey root = 0;
  CString subKey;
  uint32_t view = 0;
};

// Root and sub-key are always arguments 1 and 2, while the place of the view varies: 3 for most
// methods, 4 for regOpenKey, whose third argument is the access. On false the callers return no
// results at all, so a script sees nil rather than a false flag. path may be partly filled by then
// and must not be used.
bool keyPathArguments(lua_State* state, int viewIndex, KeyPath& path) {
  int32_t view = 0;
  if (lua_type(state, 1) != LUA_TSTRING || !getRegistryRootArgument(state, lua_tostring(state, 1), path.root) ||
      !constantArgument(state, viewIndex, view)) {
    return false;
  }
  path.subKey = textArgument(state, 2);
  path.view = static_cast<uint32_t>(view);
  return true;
}

// --- texts of the ANSI code page ------------------------------------------------------------

std::string ansiText(const CString& text) {
  std::string bytes;
  // The first call, without a buffer, only asks for the number of bytes. Passing the text's length
  // instead of -1 keeps a terminator out of both the count and the output. An empty text or a
  // failed conversion gives no positive count and ends as an empty string.
  const int needed = os::wideCharToMultiByte(os::CP_ACP, 0, text.c_str(), text.GetLength(), nullptr, 0);
  if (needed <= 0) return bytes;
  bytes.resize(static_cast<std::size_t>(needed));
  const int written = os::wideCharToMultiByte(os::CP_ACP, 0, text.c_str(), text.GetLength(), &bytes[0], needed);
  // Cut to what was really written; if the second call fails, the zero bytes from the first resize
  // are dropped instead of being returned as text.
  bytes.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return bytes;
}

CString textFromAnsi(const std::string& bytes) {
  CString text;
  // A length of 0 is an error for the platform's conversion, so an empty input is answered before
  // the call.
  if (bytes.empty()) return text;
  const int size = static_cast<int>(bytes.size());
  const int needed = os::multiByteToWideChar(os::CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (needed <= 0) return text;
  // The buffer belongs to text and is filled from outside, so ReleaseBuffer has to follow to fix
  // the final length. It gets the length explicitly, so a zero character inside the line does not
  // shorten the text.
  char16_t* buffer = text.GetBufferSetLength(needed);
  const int written = os::multiByteToWideChar(os::CP_ACP, 0, bytes.data(), size, buffer, needed);
  text.ReleaseBuffer(written > 0 ? written : 0);
  return text;
}

// --- files and folders -------------------------------------------------------------------------

// source, target, failIfExists -> ok
int copyFile(PlatformServices& hal, lua_State* state) {
  // An omitted third argument reads as false, because lua_toboolean gives 0 for an index beyond
  // the arguments.
  return pushOk(state, hal.copyFile(textArgument(state, 1), textArgument(state, 2), lua_toboolean(state, 3)));
}

// source, target -> ok
int moveFile(PlatformServices& hal, lua_State* state) {
  return pushOk(state, hal.moveFile(textArgument(state, 1), textArgument(state, 2)));
}

// source, target, flags -> ok
int moveFileEx(PlatformServices& hal, lua_State* state) {
  return pushOk(state, hal.moveFileEx(textArgument(state, 1), textArgument(state, 2), uint32Argument(state, 3)));
}

// path -> ok
int deleteFile(PlatformServices& hal, lua_State* state) { return pushOk(state, hal.deleteFile(textArgument(state, 1))); }

// path -> size, ok
int getFileSize(PlatformServices& hal, lua_State* state) {
  uint64_t size = 0;
  const bool ok = hal.getFileSize(textArgument(state, 1), size);
  // A size of 5368709120 bytes arrives as 1073741824, its remainder modulo 4294967296. The size is
  // forced to 0 on failure, so a 0 has to be read together with ok.
  pushLow32(state, ok ? size : 0);
  lua_pushboolean(state, ok);
  return 2;
}

// path -> major, minor, build, revision, ok
int getFileVersion(PlatformServices& hal, lua_State* state) {
  uint32_t parts[4] = {};
  const bool ok = hal.getFileVersion(textArgument(state, 1), parts[0], parts[1], parts[2], parts[3]);
  // All four parts are pushed even on failure, as zeros, so ok is always the fifth result and
  // half-filled parts never reach the script.
  for (uint32_t part : parts) lua_pushinteger(state, ok ? part : 0);
  lua_pushboolean(state, ok);
  return 5;
}

int createDirectory(PlatformServices& hal, lua_State* state) {
  return pushOk(state, hal.createDirectory(textArgument(state, 1)));
}

int createDirectoryRec(PlatformServices& hal, lua_State* state) {
  return pushOk(state, hal.createDirectoryRec(textArgument(state, 1)));
}

int removeDirectory(PlatformServices& hal, lua_State* state) {
  return pushOk(state, hal.removeDirectory(textArgument(state, 1)));
}

int deleteTree(PlatformServices& hal, lua_State* state) {
  // Goes through the shared helper of file_operations instead of one service call; hal is handed
  // on so that the helper works on the same services.
  return pushOk(state, platform::deleteFolderTree(hal, textArgument(state, 1), nullptr));
}

// link, target, isDirectory -> ok
int createSymbolicLink(PlatformServices& hal, lua_State* state) {
  return pushOk(state, hal.createSymbolicLink(textArgument(state, 1), textArgument(state, 2), lua_toboolean(state, 3)));
}

// path, wantCreation, wantLastAccess, wantLastWrite -> creation, lastAccess, lastWrite, ok
int getFileTimes(PlatformServices& hal, lua_State* state) {
  os::FileTime times[3];
  // A null entry means the time was not asked for. The flags are arguments 2 to 4, hence the i + 2
  // below.
  os::FileTime* wanted[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (lua_toboolean(state, i + 2)) wanted[i] = &times[i];
  }
  const bool ok = hal.getFileTimes(textArgument(state, 1), wanted[0], wanted[1], wanted[2]);
  // The number of results does not depend on the flags. A call with false, false, true yields 0,
  // 0, the last-write time and ok, so each time keeps its position.
  for (int i = 0; i < 3; ++i) pushLow32(state, ok && wanted[i] ? times[i].value() : 0);
  lua_pushboolean(state, ok);
  return 4;
}

// path, creation, lastAccess, lastWrite -> ok; 0 leaves a time as it is
int setFileTimes(PlatformServices& hal, lua_State* state) {
  // The pointers in given refer to elements of this array, so it has to live until the service
  // call at the end.
  os::FileTime times[3];
  const os::FileTime* given[3] = {};
  for (int i = 0; i < 3; ++i) {
    // A 32-bit time is widened by sign extension.
    const int64_t value = static_cast<int32_t>(uint32Argument(state, i + 2));
    // Leaves the pointer null for this time. As an example of the widening, 0x7FFFFFFF stays as it
    // is, while 0x80000000 becomes 0xFFFFFFFF80000000. A missing argument that reads as 0 is
    // skipped in the same way.
    if (value == 0) continue;
    times[i] = os::FileTime::of(static_cast<uint64_t>(value));
    given[i] = &times[i];
  }
  return pushOk(state, hal.setFileTimes(textArgument(state, 1), given[0], given[1], given[2]));
}

// path -> exists, isDirectory
int exists(PlatformServices& hal, lua_State* state) {
  bool isFolder = false;
  // isFolder is combined with found below, so a missing path is reported as false, false whatever
  // the service left in it.
  const bool found = hal.pathExists(textArgument(state, 1), &isFolder);
  lua_pushboolean(state, found);
  lua_pushboolean(state, found && isFolder);
  return 2;
}

int setFileForEveryone(PlatformServices& hal, lua_State* state) {
  return pushOk(state, hal.setFileForEveryone(textArgument(state, 1)));
}

// file, section, key, value -> ok
int writeIniKey(PlatformServices& hal, lua_State* state) {
  return pushOk(state, hal.writeIniKey(textArgument(state, 1), textArgument(state, 2), textArgument(state, 3),
                                       textArgument(state, 4)));
}

// --- text files by handle ------------------------------------------------------------------------

// path, forReading -> handle (-1 on failure); every number counts as true
int openFile(PlatformServices& hal, lua_State* state) {
  // With fewer than two arguments nothing is opened and nothing returned. The mode has to be
  // given, since only false or nil selects createFileForWrite and a forgotten argument would
  // otherwise count as nil.
  if (lua_gettop(state) < 2) return 0;
  const CString path = textArgument(state, 1);
  const platform::FileHandleValue file =
      lua_toboolean(state, 2) ? hal.openFileForRead(path) : hal.createFileForWrite(path);
  if (file == os::INVALID_HANDLE_VALUE) {
    lua_pushinteger(state, -1);
    return 1;
  }
  // Only a file that was really opened is recorded, so closeScriptHandles never meets the invalid
  // value.
  pushHandle(state, hal, kFileHandle, static_cast<uintptr_t>(file));
  return 1;
}

// handle -> nothing; exactly one argument
int closeFile(PlatformServices& hal, lua_State* state) {
  platform::FileHandleValue file = os::INVALID_HANDLE_VALUE;
  // A call with extra arguments is ignored like one with an unknown handle; the file then stays
  // open and recorded until a proper close or closeScriptHandles.
  if (lua_gettop(state) != 1 || !fileArgument(hal, state, 1, file)) return 0;
  // The record goes first: once the handle is closed the system may give the same value to another
  // object, and a leftover record would let a second close hit that one.
  ScriptObjects::of(state)->removeHandle(&hal, kFileHandle, static_cast<uintptr_t>(file));
  hal.closeFile(file);
  return 0;
}

// handle, text -> nothing; the text in the ANSI code page, no terminator
int writeTextFile(PlatformServices& hal, lua_State* state) {
  platform::FileHandleValue file = os::INVALID_HANDLE_VALUE;
  if (lua_gettop(state) < 2 || !fileArgument(hal, state, 1, file)) return 0;
  const std::string bytes = ansiText(textArgument(state, 2));
  // An empty text causes no write. The outcome of the write is not passed to the script, and no
  // line end is added, so the script has to put its own into the text.
  if (!bytes.empty()) hal.writeFile(file, bytes.data(), static_cast<uint32_t>(bytes.size()));
  return 0;
}

// handle -> the next line without its line feed
int readTextFile(PlatformServices& hal, lua_State* state) {
  if (lua_gettop(state) < 1) return 0;
  platform::FileHandleValue file = os::INVALID_HANDLE_VALUE;
  std::string line;
  // Reading one byte at a time leaves the file position just behind the line feed, where the next
  // call goes on. For "ab\r\ncd" the first call gives "ab" with its carriage return and the second
  // "cd". The size is tested before reading, so a line beyond 1048576 bytes comes in pieces
  // without losing a byte. An empty line, the end of the file and a refused handle all give the
  // empty text.
  if (fileArgument(hal, state, 1, file)) {
    char byte = 0;
    while (line.size() < kMaxLineBytes && hal.readFile(file, &byte, 1) == 1 && byte != '\n') line += byte;
  }
  // Converted as a whole line, because a character of several bytes cannot be converted from its
  // single bytes.
  pushText(state, textFromAnsi(line));
  return 1;
}

// --- processes and the system ----------------------------------------------------------------------

// program, arguments, [flags], [timeout ms] -> exit code, ok
int executeProcess(PlatformServices& hal, lua_State* state) {
  const CString program = textArgument(state, 1);
  const CString arguments = textArgument(state, 2);
  // The argument count decides whether a default applies. Without a third argument the flags are
  // 0, and without a fourth the call waits for the program with no time limit.
  const uint32_t flags = lua_gettop(state) >= 3 ? uint32Argument(state, 3) : 0;
  const uint32_t timeout = lua_gettop(state) >= 4 ? uint32Argument(state, 4) : platform::kWaitForever;
  uint32_t exitCode = 0;
  ProgramWait wait = ProgramWait::kEnded;
  const bool ok = runScriptProgram(state, hal, program, arguments, flags, timeout, exitCode, wait);
  // Cleared before logging, so the log line and the script agree on 0 for a failed run.
  if (!ok) exitCode = 0;
  core::writeLog(core::kLogLevel, CString::Formatted(u"Execute process %s: %s %s @@ exit_code=%u",
                                                     ok ? u"succeeded" : u"failed", program, arguments, exitCode));
  // Checked after the log line, so a run that was broken off is logged as well. The script does
  // not get the two results in this case; stopNow decides what goes back to Lua.
  if (wait == ProgramWait::kStopped) return LuaScriptHost::stopNow(state);
  lua_pushinteger(state, exitCode);
  lua_pushboolean(state, ok);
  return 2;
}

// image path -> active, ok
int checkProcessActive(PlatformServices& hal, lua_State* state) {
  bool active = false;
  const bool ok = hal.checkProcessActive(textArgument(state, 1), active);
  // The two flags separate "not running" (false, true) from "could not be determined" (false,
  // false).
  lua_pushboolean(state, ok && active);
  lua_pushboolean(state, ok);
  return 2;
}

// path -> total bytes, free bytes, ok
int getStoreInformation(PlatformServices& hal, lua_State* state) {
  uint64_t total = 0;
  uint64_t available = 0;
  const bool ok = hal.getDiskFreeSpace(textArgument(state, 1), total, available);
  // Both quantities are cut to 32 bits separately, and both are 0 when the services could not read
  // the storage.
  pushLow32(state, ok ? total : 0);
  pushLow32(state, ok ? available : 0);
  lua_pushboolean(state, ok);
  return 3;
}

// force -> device type name, detection state name
int getDeviceType(PlatformServices& hal, lua_State* state) {
  // Starts at the number listed as "NONE", so a detection that leaves it alone still yields a
  // name.
  int32_t code = 0;
  const int32_t detection = hal.getDeviceType(code, lua_toboolean(state, 1) != 0);
  // Scripts get names, not numbers: code 5 goes out as "RQ_13" and detection 0 as
  // "DEVICE_CONNECTED". A number outside the lists becomes the empty text.
  lua_pushstring(state, deviceTypeName(code));
  lua_pushstring(state, deviceStateName(detection));
  return 2;
}

// -> major, minor, service pack, isServer, ok
int getOSVersion(PlatformServices& hal, lua_State* state) {
  uint32_t major = 0, minor = 0, servicePack = 0;
  bool server = false;
  const bool ok = hal.getOsVersion(major, minor, servicePack, server);
  lua_pushinteger(state, ok ? major : 0);
  lua_pushinteger(state, ok ? minor : 0);
  lua_pushinteger(state, ok ? servicePack : 0);
  // The numbers and the server flag are masked by ok, so a failed query gives 0, 0, 0, false,
  // false.
  lua_pushboolean(state, ok && server);
  lua_pushboolean(state, ok);
  return 5;
}

// -> display name, ok
int getOSVersionName(PlatformServices& hal, lua_State* state) {
  uint32_t major = 0, minor = 0, servicePack = 0;
  bool server = false;
  const bool ok = hal.getOsVersion(major, minor, servicePack, server);
  CString name;
  if (ok) {
    // The service pack takes the third place of the version and the fourth is fixed at 0.
    // osIdFromVersion receives the negated server flag, so the sense must be kept when either side
    // changes. On failure this is skipped and the name stays empty.
    const core::Version version = core::Version::fromNumbers(static_cast<int32_t>(major), static_cast<int32_t>(minor),
                                                             static_cast<int32_t>(servicePack), 0);
    name = platform::osName(platform::osIdFromVersion(version, !server));
  }
  return pushTextAndOk(state, name, ok);
}

int is64bitOS(PlatformServices& hal, lua_State* state) { return pushOk(state, hal.is64bitOS()); }

// CSIDL constant name -> path, ok; nothing for a name Enumerators lacks
int getSpecialFolderPath(PlatformServices& hal, lua_State* state) {
  int32_t folder = 0;
  // An unknown name returns nothing, while a known one whose folder cannot be found returns the
  // empty text and false, so a script can tell the two apart. "CSIDL_FONTS" is looked up as 20
  // unless a script has changed the table.
  if (!constantArgument(state, 1, folder)) return 0;
  CString path;
  const bool ok = hal.getSpecialFolder(folder, path);
  return pushTextAndOk(state, ok ? path : CString(), ok);
}

int getTempPath(PlatformServices& hal, lua_State* state) {
  CString path;
  const bool ok = hal.getTempPath(path);
  // The path is replaced by an empty one on failure, so text left behind by a failed call does not
  // reach the script.
  return pushTextAndOk(state, ok ? path : CString(), ok);
}

// base folder -> path
int getProgramPath(PlatformServices& hal, lua_State* state) {
  CString path;
  // The script gets what the call returns, and no success flag. path is a named local so that it
  // is still alive if the returned text refers to it.
  pushText(state, hal.getProgramFolder(path, textArgument(state, 1)));
  return 1;
}

int getPredefinedInstallPath(PlatformServices& hal, lua_State* state) {
  CString path;
  pushText(state, hal.getDefaultProgramFolder(path));
  return 1;
}

int getInstallerPath(PlatformServices& hal, lua_State* state) {
  CString path;
  pushText(state, hal.getInstallerFolder(path));
  return 1;
}

int getLastError(PlatformServices& hal, lua_State* state) {
  // Reports the services' error state at this moment, so a script should ask directly after the
  // method that failed; another call in between may change it.
  lua_pushinteger(state, hal.getLastError());
  return 1;
}

int reboot(PlatformServices& hal, lua_State* state) { return pushOk(state, hal.reboot()); }
int reconnect(PlatformServices& hal, lua_State* state) { return pushOk(state, hal.reconnect()); }

// update name -> installed
int hasKbBeenInstalled(PlatformServices& hal, lua_State* state) {
  // Without an argument the result is nothing, not false, so a missing name is not mistaken for an
  // update that is not installed.
  if (lua_gettop(state) < 1) return 0;
  return pushOk(state, hal.hasKbBeenInstalled(textArgument(state, 1)));
}

// library, function -> present
int isApiFunPresent(PlatformServices& hal, lua_State* state) {
  // Both names are needed; an incomplete call returns no result and does not reach the services.
  if (lua_gettop(state) < 2) return 0;
  return pushOk(state, hal.isApiFunPresent(textArgument(state, 1), textArgument(state, 2)));
}

// path, flag -> ok
int installDriver(PlatformServices& hal, lua_State* state) {
  if (lua_gettop(state) < 2) return 0;
  return pushOk(state, hal.installDriver(textArgument(state, 1), lua_toboolean(state, 2)));
}

// --- registry ----------------------------------------------------------------------------------------

int pushKeyAndOk(PlatformServices& hal, lua_State* state, bool ok, platform::RegistryKey key) {
  // A key is recorded only when the call succeeded, so there is nothing to close after a failure.
  // The 0 pushed instead is an integer, which keyArgument refuses.
  if (ok) {
    pushHandle(state, hal, kRegistryKeyHandle, key);
  } else {
    lua_pushinteger(state, 0);
  }
  lua_pushboolean(state, ok);
  return 2;
}

// root, sub-key, view -> key, ok
int regCreateKey(PlatformServices& hal, lua_State* state) {
  KeyPath path;
  if (!keyPathArguments(state, 3, path)) return 0;
  platform::RegistryKey key = 0;
  // The new key stays open until the script calls regCloseKey or closeScriptHandles runs.
  const bool ok = hal.regCreateKey(path.root, path.subKey, path.view, key);
  return pushKeyAndOk(hal, state, ok, key);
}

// root, sub-key, access, view -> key, ok
int regOpenKey(PlatformServices& hal, lua_State* state) {
  KeyPath path;
  int32_t access = 0;
  // Here the view is the fourth argument and the access the third. Both are constant names, for
  // instance "DEFAULT" and "READ_ONLY"; if either is not found, the method returns nothing.
  if (!keyPathArguments(state, 4, path) || !constantArgument(state, 3, access)) return 0;
  platform::RegistryKey key = 0;
  const bool ok = hal.regOpenKey(path.root, path.subKey, path.view, access, key);
  return pushKeyAndOk(hal, state, ok, key);
}

// root, sub-key, view -> isEmpty, ok
int regKeyIsEmpty(PlatformServices& hal, lua_State* state) {
  KeyPath path;
  if (!keyPathArguments(state, 3, path)) return 0;
  bool empty = false;
  const bool ok = hal.regKeyIsEmpty(path.root, path.subKey, path.view, empty);
  lua_pushboolean(state, ok && empty);
  lua_pushboolean(state, ok);
  return 2;
}

// key, index -> name, class name, ok
int regEnumKeys(PlatformServices& hal, lua_State* state) {
  platform::RegistryKey key = 0;
  CString name;
  CString className;
  // The && keeps the service from being called with a key that is not open. A refused key still
  // gives three results, ending in false, just like an index past the last sub-key, so a script
  // can raise the index from 0 until ok is false.
  const bool ok = keyArgument(hal, state, 1, key) && hal.regEnumKey(key, uint32Argument(state, 2), name, className);
  pushText(state, ok ? name : CString());
  // Adds the second and third result; its own count of 2 is dropped because the name is already on
  // the stack.
  pushTextAndOk(state, ok ? className : CString(), ok);
  return 3;
}

// key, index -> value name, type name, ok
int regEnumValues(PlatformServices& hal, lua_State* state) {
  platform::RegistryKey key = 0;
  CString name;
  uint32_t type = 0;
  const bool ok = keyArgument(hal, state, 1, key) && hal.regEnumValue(key, uint32Argument(state, 2), name, type);
  pushText(state, ok ? name : CString());
  // Type 4 is reported as "REG_DWORD". A type missing from the list, such as 5, gives the empty
  // text although ok is true.
  lua_pushstring(state, ok ? registryTypeName(type) : "");
  lua_pushboolean(state, ok);
  return 3;
}

// root, sub-key, view -> ok
int regDeleteKey(PlatformServices& hal, lua_State* state) {
  KeyPath path;
  if (!keyPathArguments(state, 3, path)) return 0;
  return pushOk(state, hal.regDeleteKey(path.root, path.subKey, path.view));
}

// key, value name -> ok
int regDeleteValue(PlatformServices& hal, lua_State* state) {
  platform::RegistryKey key = 0;
  // A key that is not open gives false without a service call, the same answer as a failed
  // deletion.
  return pushOk(state, keyArgument(hal, state, 1, key) && hal.regDeleteValue(key, textArgument(state, 2)));
}

// key -> ok
int regCloseKey(PlatformServices& hal, lua_State* state) {
  platform::RegistryKey key = 0;
  // Unlike closeFile, which stays silent, this method answers false for a key that is unknown or
  // already closed.
  if (!keyArgument(hal, state, 1, key)) return pushOk(state, false);
  // Taken off the record before closing, for the same reason as in closeFile. The entry is gone
  // even if the close then reports failure, so a second attempt by the script gets false.
  ScriptObjects::of(state)->removeHandle(&hal, kRegistryKeyHandle, key);
  return pushOk(state, hal.regCloseKey(key));
}

// root, sub-key, view, value name -> text, ok
int readRegistryStringValue(PlatformServices& hal, lua_State* state) {
  KeyPath path;
  if (!keyPathArguments(state, 3, path)) return 0;
  CString text;
  // The value name is the fourth argument, behind the three that keyPathArguments reads.
  const bool ok = hal.readRegistryString(path.root, path.subKey, path.view, textArgument(state, 4), text);
  return pushTextAndOk(state, ok ? text : CString(), ok);
}

// root, sub-key, view, value name -> number, ok
int readRegistryDwordValue(PlatformServices& hal, lua_State* state) {
  KeyPath path;
  if (!keyPathArguments(state, 3, path)) return 0;
  uint32_t value = 0;
  const bool ok = hal.readRegistryDword(path.root, path.subKey, path.view, textArgument(state, 4), value);
  // The value is pushed as unsigned, so with 64-bit Lua integers 0xFFFFFFFF reads as 4294967295
  // and not as -1.
  lua_pushinteger(state, ok ? value : 0);
  lua_pushboolean(state, ok);
  return 2;
}

// root, sub-key, view, value name, text -> ok
int writeRegistryStringValue(PlatformServices& hal, lua_State* state) {
  KeyPath path;
  if (!keyPathArguments(state, 3, path)) return 0;
  // A registry value is no store for a file's worth of text.
  if (const std::size_t length = textArgumentBytes(state, 5); length > kMaxScriptTextBytes) {
    core::logNarrow("Script text refused: writeRegistryStringValue takes at most %zu bytes, not %zu",
                    kMaxScriptTextBytes, length);
    return pushOk(state, false);
  }
  return pushOk(state, hal.writeRegistryString(path.root, path.subKey, path.view, textArgument(state, 4),
                                               textArgument(state, 5), false));
}

// root, sub-key, view, value name, number -> ok
int writeRegistryDwordValue(PlatformServices& hal, lua_State* state) {
  KeyPath path;
  // Root, sub-key and view fill arguments 1 to 3, which leaves 4 for the value name and 5 for the
  // number, taken as 32 bits.
  if (!keyPathArguments(state, 3, path)) return 0;
  return pushOk(state, hal.writeRegistryDword(path.root, path.subKey, path.view, textArgument(state, 4),
                                              uint32Argument(state, 5)));
}

}  // namespace

// Built on the first call and shared from then on; the language makes this initialisation happen
// once even with several threads, and the reference stays valid while the program runs. The
// strings are the names scripts call, so renaming one breaks existing scripts, while the C++
// functions can be renamed freely. A new method needs an entry here to be reachable.
const ScriptClass<PlatformServices>& halClass() {
  static const ScriptClass<PlatformServices> kHal("Hal", {},
                                                  {
                                                      {"copyFile", copyFile},
                                                      {"moveFile", moveFile},
                                                      {"moveFileEx", moveFileEx},
                                                      {"deleteFile", deleteFile},
                                                      {"getFileSize", getFileSize},
                                                      {"getFileVersion", getFileVersion},
                                                      {"createDirectory", createDirectory},
                                                      {"createDirectoryRec", createDirectoryRec},
                                                      {"removeDirectory", removeDirectory},
                                                      {"deleteTree", deleteTree},
                                                      {"createSymbolicLink", createSymbolicLink},
                                                      {"executeProcess", executeProcess},
                                                      {"checkProcessActive", checkProcessActive},
                                                      {"getStoreInformation", getStoreInformation},
                                                      {"getDeviceType", getDeviceType},
                                                      {"getOSVersion", getOSVersion},
                                                      {"getOSVersionName", getOSVersionName},
                                                      {"is64bitOS", is64bitOS},
                                                      {"getSpecialFolderPath", getSpecialFolderPath},
                                                      {"getTempPath", getTempPath},
                                                      {"getProgramPath", getProgramPath},
                                                      {"getPredefinedInstallPath", getPredefinedInstallPath},
                                                      {"getInstallerPath", getInstallerPath},
                                                      {"getLastError", getLastError},
                                                      {"getFileTimes", getFileTimes},
                                                      {"setFileTimes", setFileTimes},
                                                      {"exists", exists},
                                                      {"regCreateKey", regCreateKey},
                                                      {"regOpenKey", regOpenKey},
                                                      {"regKeyIsEmpty", regKeyIsEmpty},
                                                      {"regEnumKeys", regEnumKeys},
                                                      {"regEnumValues", regEnumValues},
                                                      {"regDeleteKey", regDeleteKey},
                                                      {"regDeleteValue", regDeleteValue},
                                                      {"regCloseKey", regCloseKey},
                                                      {"reboot", reboot},
                                                      {"reconnect", reconnect},
                                                      {"readRegistryStringValue", readRegistryStringValue},
                                                      {"readRegistryDwordValue", readRegistryDwordValue},
                                                      {"writeRegistryStringValue", writeRegistryStringValue},
                                                      {"writeRegistryDwordValue", writeRegistryDwordValue},
                                                      {"writeIniKey", writeIniKey},
                                                      {"openFile", openFile},
                                                      {"closeFile", closeFile},
                                                      {"writeTextFile", writeTextFile},
                                                      {"readTextFile", readTextFile},
                                                      {"setFileForEveryone", setFileForEveryone},
                                                      {"hasKbBeenInstalled", hasKbBeenInstalled},
                                                      {"isApiFunPresent", isApiFunPresent},
                                                      {"installDriver", installDriver},
                                                  });
  return kHal;
}

// Closes whatever the script opened and did not close itself. Handles closed through closeFile or
// regCloseKey have left the record before, so they are not closed twice. The results of closing
// are ignored.
void closeScriptHandles(ScriptObjects& objects) {
  for (const ScriptObjects::OpenHandle& handle : objects.takeHandles()) {
    // The owner is stored without its type; the cast holds because pushHandle records a
    // PlatformServices pointer. Each handle returns to the services that opened it, so these must
    // outlive the script's objects.
    auto& hal = *static_cast<PlatformServices*>(handle.owner);
    if (handle.kind == kFileHandle) {
      hal.closeFile(static_cast<platform::FileHandleValue>(handle.value));
    } else {
      hal.regCloseKey(static_cast<platform::RegistryKey>(handle.value));
    }
  }
}

}  // namespace zet::scripting
