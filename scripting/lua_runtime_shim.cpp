#include "scripting/lua_runtime_shim.h"

extern "C" {
#include <lauxlib.h>
}

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/text_traits.h"
#include "os/device/device_path.h"
#include "os/device/files.h"
#include "os/device/handle.h"
#include "os/device/process.h"
#include "os/device/system.h"
#include "os/module.h"
#include "scripting/lua_script_host.h"
#include "scripting/lua_values.h"
#include "scripting/script_process.h"

namespace zet::scripting {
namespace {

constexpr int kMaxPath = 260;
constexpr uint32_t kNoChoice = 0xFFFFFFFF;
constexpr uint32_t kLocaleUserDefault = 0x400;

std::atomic<uint32_t> chosenLocale{kNoChoice};

// A UTF-8 argument as a device path; false for text that is not UTF-8 or
// does not fit a device path.
bool devicePathOf(const char* text, std::u16string& path) {
  const int units = core::utf8ToUtf16(text, -1, nullptr, 0);
  if (units < 0 || units >= kMaxPath) return false;
  path.assign(static_cast<std::size_t>(units), u'\0');
  core::utf8ToUtf16(text, -1, path.data(), units);
  return true;
}

// Lua's failure triple: nil, a message naming the file, the error number.
int failure(lua_State* state, const char* name, uint32_t error) {
  lua_pushnil(state);
  if (name)
    lua_pushfstring(state, "%s: device error %d", name, static_cast<int>(error));
  else
    lua_pushfstring(state, "device error %d", static_cast<int>(error));
  lua_pushinteger(state, error);
  return 3;
}

int success(lua_State* state) {
  lua_pushboolean(state, 1);
  return 1;
}

int shimRemove(lua_State* state) {
  const char* name = luaL_checkstring(state, 1);
  std::u16string path;
  if (!devicePathOf(name, path)) return failure(state, name, 206);
  const uint32_t attributes = os::getFileAttributes(path.c_str());
  if (attributes == os::INVALID_FILE_ATTRIBUTES) return failure(state, name, os::getLastError());
  // A link goes itself, as remove() takes it; its attributes are its target's.
  const bool link = (attributes & os::FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // A read-only entry is made writable first, as the device's runtime does.
  if (!link && (attributes & os::FILE_ATTRIBUTE_READONLY) &&
      !os::setFileAttributes(path.c_str(), attributes & ~os::FILE_ATTRIBUTE_READONLY))
    return failure(state, name, os::getLastError());
  const bool removed = (attributes & os::FILE_ATTRIBUTE_DIRECTORY) && !link ? os::removeDirectory(path.c_str())
                                                                            : os::deleteFile(path.c_str());
  return removed ? success(state) : failure(state, name, os::getLastError());
}

int shimRename(lua_State* state) {
  const char* from = luaL_checkstring(state, 1);
  const char* to = luaL_checkstring(state, 2);
  std::u16string source, target;
  if (!devicePathOf(from, source) || !devicePathOf(to, target)) return failure(state, from, 206);
  return os::moveFile(source.c_str(), target.c_str()) ? success(state) : failure(state, from, os::getLastError());
}

// A new empty file "luaXXXX.tmp" in the device's temporary folder.
bool makeTemporaryName(std::u16string& path) {
  char16_t folder[kMaxPath];
  const uint32_t length = os::getTempPath(kMaxPath, folder);
  if (length == 0 || length >= kMaxPath) return false;
  static std::atomic<uint32_t> next{0};
  for (int attempt = 0; attempt < 0x10000; ++attempt) {
    const uint32_t number = (next.fetch_add(1) + static_cast<uint32_t>(::getpid())) & 0xFFFF;
    char name[16];
    std::snprintf(name, sizeof name, "lua%X.tmp", number == 0 ? 1 : number);
    path.assign(folder, length);
    for (const char* c = name; *c; ++c) path.push_back(static_cast<char16_t>(*c));
    os::Handle file = os::createFile(path.c_str(), os::GENERIC_WRITE, 0, os::CREATE_NEW, os::FILE_ATTRIBUTE_NORMAL);
    if (file != os::INVALID_HANDLE_VALUE) {
      os::closeHandle(file);
      return true;
    }
    if (os::getLastError() != os::ERROR_FILE_EXISTS && os::getLastError() != os::ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

int shimTmpname(lua_State* state) {
  std::u16string path;
  if (!makeTemporaryName(path)) return luaL_error(state, "unable to generate a unique filename");
  lua_pushstring(state, core::toUtf8(path.c_str()).c_str());
  return 1;
}

// The whole text names the program; the device's runtime passes no
// arguments. A program still running when the script must stop is ended.
int shimExecute(lua_State* state) {
  const char* command = luaL_optstring(state, 1, nullptr);
  if (!command) return success(state);  // a program can be started
  std::u16string program;
  os::ProcessInformation process;
  if (!devicePathOf(command, program) || !os::createProcess(program.c_str(), u"", 0, &process))
    return failure(state, command, os::getLastError());
  os::UniqueHandle processHandle(process.process), threadHandle(process.thread);
  if (waitForScriptProgram(state, process.process, os::INFINITE) == ProgramWait::kStopped) {
    return LuaScriptHost::stopNow(state);
  }
  uint32_t code = 0;
  if (!os::getExitCodeProcess(process.process, &code)) return failure(state, command, os::getLastError());
  if (code == 0)
    lua_pushboolean(state, 1);
  else
    lua_pushnil(state);
  lua_pushstring(state, "exit");
  lua_pushinteger(state, static_cast<lua_Integer>(code));
  return 3;
}

struct LocaleName {
  const char* name;
  uint32_t id;
};
constexpr LocaleName kLocales[] = {{"C", 0}, {"POSIX", 0}, {"German", 1031}, {"English", 1033}, {"Italian", 1040}};

int shimSetlocale(lua_State* state) {
  static const char* const kCategories[] = {"all", "collate", "ctype", "monetary", "numeric", "time", nullptr};
  const char* name = luaL_optstring(state, 1, nullptr);
  if (luaL_checkoption(state, 2, "all", kCategories) != 0) {
    lua_pushnil(state);
    return 1;
  }
  if (!name) {
    const uint32_t id = scriptLocaleId();
    for (const LocaleName& locale : kLocales) {
      if (locale.id == id && std::strcmp(locale.name, "POSIX") != 0) {
        lua_pushstring(state, locale.name);
        return 1;
      }
    }
    lua_pushnil(state);
    return 1;
  }
  // A name the device does not know selects nothing, as setlocale answers
  // a locale it does not have.
  uint32_t id = kNoChoice;
  if (*name == '\0') {
    id = kLocaleUserDefault;
  } else {
    for (const LocaleName& locale : kLocales)
      if (strcasecmp(locale.name, name) == 0) id = locale.id;
  }
  if (id == kNoChoice) {
    lua_pushnil(state);
    return 1;
  }
  chosenLocale.store(id == kLocaleUserDefault ? kNoChoice : id);
  lua_pushstring(state, name);
  return 1;
}

// The device's programs have no environment: every variable is unset, and
// the host's (its home, its paths) stays out of the script's sight.
int shimGetenv(lua_State* state) {
  luaL_checkstring(state, 1);
  lua_pushnil(state);
  return 1;
}

// --- files by device path ------------------------------------------------------

// The host file behind a device path, for the library's own file
// functions. What exists must be a regular file, as the device's file calls
// take it: the library would wait for ever on a pipe, and read a folder as
// a file.
bool hostPathOf(const char* name, std::string& host) {
  std::u16string path;
  os::ResolvedPath resolved;
  if (!devicePathOf(name, path) || !os::resolveDevicePath(path.c_str(), resolved)) return false;
  if (resolved.exists && !S_ISREG(resolved.status.st_mode)) {
    os::setLastError(os::ERROR_ACCESS_DENIED);
    return false;
  }
  host = resolved.host;
  return true;
}

// The library names the file it could not open by the host path it was
// given: the message at the index names the device path instead.
void nameDeviceFile(lua_State* state, int index, const std::string& host, const char* device) {
  if (host.empty() || lua_type(state, index) != LUA_TSTRING) return;
  index = lua_absindex(state, index);
  luaL_gsub(state, lua_tostring(state, index), host.c_str(), device);
  lua_replace(state, index);
}

// The path argument made the host path behind it (a file handle or no
// argument passes unchanged, with no host path); false with the device's
// error when refused.
bool hostPathArgument(lua_State* state, std::string& host) {
  if (lua_type(state, 1) != LUA_TSTRING) return true;
  if (!hostPathOf(lua_tostring(state, 1), host)) return false;
  lua_pushstring(state, host.c_str());
  lua_replace(state, 1);
  return true;
}

// io.open answers a refused path with nil and a message; io.lines, io.input
// and io.output raise an error, as the library's own do.
int shimOpen(lua_State* state) {
  const std::string name = luaL_checkstring(state, 1);
  std::string host;
  if (!hostPathArgument(state, host)) return failure(state, name.c_str(), os::getLastError());
  const int results = callWrapped(state);
  if (results >= 2 && lua_isnil(state, 1)) nameDeviceFile(state, 2, host, name.c_str());
  return results;
}

int shimPathOrFile(lua_State* state) {
  const std::string name = lua_type(state, 1) == LUA_TSTRING ? lua_tostring(state, 1) : "";
  std::string host;
  if (!hostPathArgument(state, host))
    return luaL_error(state, "%s: device error %d", name.c_str(), static_cast<int>(os::getLastError()));
  try {
    return callWrapped(state);
  } catch (...) {
    nameDeviceFile(state, -1, host, name.c_str());
    throw;
  }
}

int shimTmpfile(lua_State* state) {
  std::u16string path;
  if (!makeTemporaryName(path)) return failure(state, nullptr, os::getLastError());
  std::string host;
  if (!hostPathOf(core::toUtf8(path.c_str()).c_str(), host)) return failure(state, nullptr, os::getLastError());
  lua_settop(state, 0);
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_pushstring(state, host.c_str());
  lua_pushstring(state, "w+");
  lua_call(state, 2, LUA_MULTRET);
  return lua_gettop(state);
}

// Lua does not check precompiled chunks, and a crafted one breaks the
// interpreter's memory: scripts load text only. The mode argument at the
// index is made "t".
void textModeAt(lua_State* state, int index) {
  if (lua_gettop(state) < index) lua_settop(state, index);
  lua_pushliteral(state, "t");
  lua_replace(state, index);
}

// A long text is handed to the library's load a piece at a time by a
// reader (upvalues: the text and how much of it was given), so that its
// parse ends with the script's limits.
constexpr std::size_t kLoadPiece = 1 << 16;

int readPiece(lua_State* state) {
  std::size_t length = 0;
  const char* text = lua_tolstring(state, lua_upvalueindex(1), &length);
  const auto given = static_cast<std::size_t>(lua_tointeger(state, lua_upvalueindex(2)));
  if (given >= length) return 0;
  if (given > 0 && LuaScriptHost::mustStop(state)) return LuaScriptHost::stopNow(state);
  const std::size_t size = std::min(kLoadPiece, length - given);
  lua_pushinteger(state, static_cast<lua_Integer>(given + size));
  lua_replace(state, lua_upvalueindex(2));
  lua_pushlstring(state, text + given, size);
  return 1;
}

// A reader function of the script (upvalue 1) asked for the next piece,
// with a look at the script's limits first: the parser calls it where the
// hook does not look, and a function of the library given as the reader
// (one that answers "0" for ever) would feed it without end.
int readWatched(lua_State* state) {
  if (LuaScriptHost::mustStop(state)) return LuaScriptHost::stopNow(state);
  lua_settop(state, 0);
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_call(state, 0, 1);
  return 1;
}

int shimLoad(lua_State* state) {
  textModeAt(state, 3);
  if (lua_type(state, 1) == LUA_TFUNCTION) {
    lua_pushvalue(state, 1);
    lua_pushcclosure(state, readWatched, 1);
    lua_replace(state, 1);
  }
  if (lua_type(state, 1) == LUA_TSTRING && lua_rawlen(state, 1) > kLoadPiece) {
    // The text names its chunk, as when it is given whole.
    if (lua_isnil(state, 2)) {
      lua_pushvalue(state, 1);
      lua_replace(state, 2);
    }
    lua_pushvalue(state, 1);
    lua_pushinteger(state, 0);
    lua_pushcclosure(state, readPiece, 2);
    lua_replace(state, 1);
  }
  return callWrapped(state);
}

// Without a path the library reads the standard input, which the device's
// programs do not have: it reads as empty.
void loadEmptyInput(lua_State* state) { luaL_loadbufferx(state, "", 0, "=stdin", "t"); }

// A device file read for the parser a piece at a time, as the library reads
// a file: a mark of UTF-8 and a first line starting with "#" are skipped
// (its line feed kept, so that line numbers stay right).
struct FileReader {
  std::FILE* file;
  bool started;
  char buffer[LUAL_BUFFERSIZE];
};

const char* readFilePiece(lua_State* state, void* data, std::size_t* size) {
  auto* reader = static_cast<FileReader*>(data);
  if (reader->started && LuaScriptHost::mustStop(state)) LuaScriptHost::stopNow(state);
  *size = std::fread(reader->buffer, 1, sizeof reader->buffer, reader->file);
  const char* piece = reader->buffer;
  if (!reader->started) {
    reader->started = true;
    if (*size >= 3 && std::memcmp(piece, "\xEF\xBB\xBF", 3) == 0) {
      piece += 3;
      *size -= 3;
    }
    if (*size > 0 && *piece == '#') {
      const char* end = static_cast<const char*>(std::memchr(piece, '\n', *size));
      while (!end) {
        *size = std::fread(reader->buffer, 1, sizeof reader->buffer, reader->file);
        if (*size == 0) return nullptr;
        piece = reader->buffer;
        end = static_cast<const char*>(std::memchr(piece, '\n', *size));
      }
      *size -= static_cast<std::size_t>(end - piece);
      piece = end;
    }
  }
  return *size > 0 ? piece : nullptr;
}

// Loads the text of the device file as a chunk named by its device path,
// its parse ending with the script's limits; the status of lua_load, with
// the function or the message on top.
int loadDeviceFile(lua_State* state, const char* name) {
  // What takes Lua's memory comes first: a memory error then leaves no file open.
  auto* reader = static_cast<FileReader*>(lua_newuserdata(state, sizeof(FileReader)));
  lua_pushfstring(state, "@%s", name);
  std::string host;
  if (!hostPathOf(name, host)) {
    lua_pop(state, 2);
    lua_pushfstring(state, "cannot open %s: device error %d", name, static_cast<int>(os::getLastError()));
    return LUA_ERRFILE;
  }
  reader->file = std::fopen(host.c_str(), "rb");
  reader->started = false;
  if (!reader->file) {
    const int error = errno;
    lua_pop(state, 2);
    lua_pushfstring(state, "cannot open %s: %s", name, std::strerror(error));
    return LUA_ERRFILE;
  }
  int status = lua_load(state, readFilePiece, reader, lua_tostring(state, -1), "t");
  const bool failed = std::ferror(reader->file) != 0;
  std::fclose(reader->file);
  if (failed && status == LUA_OK) {
    lua_pop(state, 1);
    lua_pushfstring(state, "cannot read %s", name);
    status = LUA_ERRFILE;
  }
  // Only the function or the message stays.
  lua_replace(state, -3);
  lua_pop(state, 1);
  return status;
}

// loadfile([filename [, mode [, env]]]): a failure is nil and the message.
int shimLoadfile(lua_State* state) {
  if (lua_isnoneornil(state, 1)) {
    loadEmptyInput(state);
    return 1;
  }
  const char* name = luaL_checkstring(state, 1);
  if (loadDeviceFile(state, name) != LUA_OK) {
    lua_pushnil(state);
    lua_insert(state, -2);
    return 2;
  }
  if (!lua_isnone(state, 3)) {
    lua_pushvalue(state, 3);
    if (!lua_setupvalue(state, -2, 1)) lua_pop(state, 1);
  }
  return 1;
}

int shimDofile(lua_State* state) {
  if (lua_isnoneornil(state, 1)) return 0;  // the empty standard input
  const char* name = luaL_checkstring(state, 1);
  lua_settop(state, 1);
  if (loadDeviceFile(state, name) != LUA_OK) return lua_error(state);
  lua_call(state, 0, LUA_MULTRET);
  return lua_gettop(state) - 1;
}

// The device's runtime starts no command processor, so the library there
// has no io.popen: the same error as a library built without it.
int refusePopen(lua_State* state) { return luaL_error(state, "'popen' not supported"); }

// A library the script would load is host code, outside the device: the
// answer of a library built without dynamic libraries.
int refuseLoadlib(lua_State* state) {
  lua_pushnil(state);
  lua_pushliteral(state, "dynamic libraries not enabled; check your Lua installation");
  lua_pushliteral(state, "absent");
  return 3;
}

void replace(lua_State* state, const char* name, lua_CFunction function) {
  lua_pushcfunction(state, function);
  lua_setfield(state, -2, name);
}

// --- modules from the device ----------------------------------------------------

// Where the device's library looks for modules: beside the installer, as its
// default paths do from the folder of the running program. An installer
// run from a folder of the host has no such folder on the device.
std::string devicePackagePath() {
  std::string folder = core::toUtf8(os::getModuleFileName().c_str());
  const std::size_t cut = folder.find_last_of("\\/");
  folder.resize(cut == std::string::npos ? 0 : cut);
  const std::string mount = "\\" + core::toUtf8(os::kModuleMount);
  if (folder.size() >= mount.size() && strncasecmp(folder.c_str(), mount.c_str(), mount.size()) == 0 &&
      (folder.size() == mount.size() || folder[mount.size()] == '\\')) {
    return std::string();
  }
  return folder + "\\lua\\?.lua;" + folder + "\\lua\\?\\init.lua;" + folder + "\\?.lua;" + folder + "\\?\\init.lua";
}

std::string replacedAll(std::string text, const std::string& what, const std::string& by) {
  if (what.empty()) return text;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += by.size()) {
    text.replace(at, what.size(), by);
  }
  return text;
}

// The library's search of the path's templates ("?" stands for the name),
// over device paths: the first file that opens, or the reasons none did.
bool findDeviceFile(const std::string& name, const std::string& path, std::string& found, std::string& reasons) {
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    const std::string pattern = path.substr(start, end - start);
    start = end + 1;
    if (pattern.empty()) continue;
    const std::string file = replacedAll(pattern, "?", name);
    std::string host;
    if (hostPathOf(file.c_str(), host)) {
      if (std::FILE* opened = std::fopen(host.c_str(), "r")) {
        std::fclose(opened);
        found = file;
        return true;
      }
    }
    reasons += "\n\tno file '" + file + "'";
  }
  return false;
}

// package.searchpath(name, path [, separator [, replacement]])
int shimSearchpath(lua_State* state) {
  const std::string name = replacedAll(luaL_checkstring(state, 1), luaL_optstring(state, 3, "."),
                                       luaL_optstring(state, 4, "\\"));
  std::string found, reasons;
  if (findDeviceFile(name, luaL_checkstring(state, 2), found, reasons)) {
    lua_pushlstring(state, found.data(), found.size());
    return 1;
  }
  lua_pushnil(state);
  lua_pushlstring(state, reasons.data(), reasons.size());
  return 2;
}

// The searcher of Lua modules (upvalue 1: the package table): the file on
// the device's package.path, loaded as text.
int searchDevice(lua_State* state) {
  const char* module = luaL_checkstring(state, 1);
  lua_getfield(state, lua_upvalueindex(1), "path");
  const char* path = lua_tostring(state, -1);
  if (!path) return luaL_error(state, "'package.path' must be a string");
  std::string found, reasons;
  if (!findDeviceFile(replacedAll(module, ".", "\\"), path, found, reasons)) {
    lua_pushlstring(state, reasons.data(), reasons.size());
    return 1;
  }
  if (loadDeviceFile(state, found.c_str()) != LUA_OK) {
    return luaL_error(state, "error loading module '%s' from file '%s':\n\t%s", module, found.c_str(),
                      lua_tostring(state, -1));
  }
  lua_pushlstring(state, found.data(), found.size());
  return 2;
}

// require finds Lua modules on the device only, as text: the searcher of
// Lua files takes device paths, and those of C libraries (host code) go.
void searchTheDevice(lua_State* state) {
  lua_pushstring(state, devicePackagePath().c_str());
  lua_setfield(state, -2, "path");
  lua_pushliteral(state, "");
  lua_setfield(state, -2, "cpath");
  lua_pushliteral(state, "\\\n;\n?\n!\n-\n");
  lua_setfield(state, -2, "config");
  replace(state, "searchpath", shimSearchpath);
  replace(state, "loadlib", refuseLoadlib);
  if (lua_getfield(state, -1, "searchers") == LUA_TTABLE) {
    for (lua_Integer index = luaL_len(state, -1); index >= 3; --index) {
      lua_pushnil(state);
      lua_seti(state, -2, index);
    }
    lua_pushvalue(state, -2);
    lua_pushcclosure(state, searchDevice, 1);
    lua_seti(state, -2, 2);
  }
  lua_pop(state, 1);
}

// --- the library's file objects -------------------------------------------------

// In this version of the library the files' metatable is its own __index:
// through any file (io.stdout.__index) a script would reach it and could
// give files a finalizer written in Lua, which runs where no hook watches.
// The methods move to a table of their own, and the metatable is hidden.
void hideFileMetatable(lua_State* state) {
  if (luaL_getmetatable(state, LUA_FILEHANDLE) == LUA_TTABLE) {
    lua_newtable(state);
    lua_pushnil(state);
    while (lua_next(state, -3)) {
      if (lua_type(state, -2) == LUA_TSTRING && std::strncmp(lua_tostring(state, -2), "__", 2) != 0) {
        lua_pushvalue(state, -2);
        lua_insert(state, -2);
        lua_rawset(state, -4);
      } else {
        lua_pop(state, 1);
      }
    }
    lua_setfield(state, -2, "__index");
    lua_pushboolean(state, 0);
    lua_setfield(state, -2, "__metatable");
  }
  lua_pop(state, 1);
}

int closeEmptyInput(lua_State* state) {
  auto* stream = static_cast<luaL_Stream*>(luaL_checkudata(state, 1, LUA_FILEHANDLE));
  return luaL_fileresult(state, std::fclose(stream->f) == 0, nullptr);
}

// A stream at its end from the start: the reading end of a pipe whose
// writing end is closed. It depends on no file of the host, not even its
// null device, which a sandbox may give as a plain file.
std::FILE* openEmptyStream() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return nullptr;
  close(ends[1]);
  std::FILE* stream = fdopen(ends[0], "r");
  if (!stream) close(ends[0]);
  return stream;
}

// The device's programs have no console: with the io table on top, the
// standard input becomes a file that reads as empty, rather than the
// host's, whose read could wait for ever.
void giveEmptyStandardInput(lua_State* state) {
  auto* stream = static_cast<luaL_Stream*>(lua_newuserdata(state, sizeof(luaL_Stream)));
  stream->closef = nullptr;  // closed until it is open
  luaL_setmetatable(state, LUA_FILEHANDLE);
  stream->f = openEmptyStream();
  if (!stream->f) {
    lua_pop(state, 1);
    return;
  }
  stream->closef = closeEmptyInput;
  lua_pushvalue(state, -1);
  lua_setfield(state, -3, "stdin");
  lua_getfield(state, -2, "input");
  lua_insert(state, -2);
  lua_call(state, 1, 0);
}

}  // namespace

uint32_t scriptLocaleId() {
  const uint32_t chosen = chosenLocale.load();
  return chosen == kNoChoice ? os::getUserDefaultLCID() : chosen;
}

void resetScriptLocale() { chosenLocale.store(kNoChoice); }

void installRuntimeShim(lua_State* state) {
  if (lua_getglobal(state, "os") == LUA_TTABLE) {
    replace(state, "remove", shimRemove);
    replace(state, "rename", shimRename);
    replace(state, "tmpname", shimTmpname);
    replace(state, "execute", shimExecute);
    replace(state, "setlocale", shimSetlocale);
    replace(state, "getenv", shimGetenv);
  }
  lua_pop(state, 1);
  if (lua_getglobal(state, "io") == LUA_TTABLE) {
    // io.tmpfile opens its device file with the library's own io.open.
    lua_getfield(state, -1, "open");
    lua_pushcclosure(state, shimTmpfile, 1);
    lua_setfield(state, -2, "tmpfile");
    wrapField(state, "open", shimOpen);
    wrapField(state, "lines", shimPathOrFile);
    wrapField(state, "input", shimPathOrFile);
    wrapField(state, "output", shimPathOrFile);
    replace(state, "popen", refusePopen);
    giveEmptyStandardInput(state);
  }
  lua_pop(state, 1);
  hideFileMetatable(state);
  if (lua_getglobal(state, "package") == LUA_TTABLE) searchTheDevice(state);
  lua_pop(state, 1);
  lua_pushglobaltable(state);
  wrapField(state, "load", shimLoad);
  wrapField(state, "loadfile", shimLoadfile);
  replace(state, "dofile", shimDofile);
  lua_pop(state, 1);
}

}  // namespace zet::scripting
