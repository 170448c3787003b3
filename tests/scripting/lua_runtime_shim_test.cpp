// The script library's files, programs and locale are the device's: real
// Lua scripts on a temporary device name device paths.
#include "scripting/lua_runtime_shim.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "scripting/lua_script_host.h"
#include "tests/scripting/script_test_support.h"
#include "tests/support/device_programs.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"

namespace zet::scripting {
namespace {

using test::TempDevice;

// Each call has its own script host, so no globals pass from one script to the next. A failing
// script gives its message as the first result.
CString run(const CString& script) {
  LuaScriptHost host;
  const std::vector<CString> results = runScript(host, script, u"f", 1);
  return results.empty() ? CString(u"(no result)") : results.front();
}

TEST(LuaRuntimeShim, FilesAreTheDevicesFiles) {
  TempDevice device;
  std::filesystem::create_directories(device.host("Temp"));
  test::writeHostFile(device.host("Temp/old.txt"), "old");
  test::writeHostFile(device.host("Temp/locked.txt"), "locked");
  chmod(device.host("Temp/locked.txt").c_str(), 0444);  // read-only on the device
  // The second removal of locked.txt finds nothing and gives nil, which shows that the first one
  // took the file in spite of its read-only mode. new.txt is closed before io.lines reads it, so
  // the buffered text has reached the file.
  EXPECT_EQ(CString(u"written|true|true|nil|text"), run(uR"(
      function f()
        local out = assert(io.open('\\Temp\\new.txt', 'w'))
        out:write('text')
        out:close()
        local renamed = os.rename('\\Temp\\old.txt', '\\Temp\\moved.txt')
        local removed = os.remove('\\Temp\\locked.txt')
        local missing = os.remove('\\Temp\\locked.txt')
        local lines = {}
        for line in io.lines('\\Temp\\new.txt') do lines[#lines + 1] = line end
        return 'written|' .. tostring(renamed) .. '|' .. tostring(removed) .. '|' .. tostring(missing) .. '|' ..
               table.concat(lines)
      end)"));
  // The host's files are compared as well, since a script that reads back its own writes could not
  // tell where they went.
  EXPECT_EQ("text", test::readHostFile(device.host("Temp/new.txt")));
  EXPECT_EQ("old", test::readHostFile(device.host("Temp/moved.txt")));
  EXPECT_FALSE(std::filesystem::exists(device.host("Temp/locked.txt")));
  EXPECT_FALSE(std::filesystem::exists(device.host("Temp/old.txt")));
}

TEST(LuaRuntimeShim, TemporaryFilesLiveInTheDevicesTempFolder) {
  TempDevice device;
  // Between writing and reading the same file, C needs a seek, and this one also goes back to the
  // start, so that the read gets the whole text.
  const CString result = run(uR"(
      function f()
        local name = os.tmpname()
        local file = assert(io.tmpfile())
        file:write('scratch')
        file:seek('set')
        return name .. '|' .. file:read('a')
      end)");
  EXPECT_EQ(0, result.Find(u"\\Temp\\lua")) << core::toUtf8(result.c_str());
  // The bar in the searched text ties the two parts together: the name must end in .tmp directly
  // before it, and the scratch file's content must begin directly after it.
  EXPECT_NE(-1, result.Find(u".tmp|scratch")) << core::toUtf8(result.c_str());
  // Left cuts at the bar, and Mid(6) drops the six characters of \Temp\, which leaves the bare
  // file name to look for on the host.
  const std::string name = core::toUtf8(result.Left(result.Find(u'|')).Mid(6).c_str());
  // os.tmpname must already have made the file, which reserves the name, since the script itself
  // writes nothing to it.
  EXPECT_TRUE(std::filesystem::exists(device.host("Temp/" + name)));
}

// The whole text names the program: a text with arguments names none.
TEST(LuaRuntimeShim, ExecuteStartsTheProgramTheTextNames) {
  TempDevice device;
  test::writeDeviceScript(device, "Windows/tool.exe", "touch \"$DEVICE_ROOT/ran\"; exit 3");
  // Lua reports a program that ends with a code other than zero as nil, "exit" and the code. The
  // second call looks for a file whose name includes " one" and gives nil. Without an argument
  // os.execute only tells whether commands can be run at all.
  EXPECT_EQ(CString(u"nil exit 3|nil|true"), run(uR"(
      function f()
        local ok, how, code = os.execute('\\Windows\\tool.exe')
        local withArguments = os.execute('\\Windows\\tool.exe one')
        return tostring(ok) .. ' ' .. how .. ' ' .. code .. '|' .. tostring(withArguments) .. '|' ..
               tostring(os.execute())
      end)"));
  EXPECT_TRUE(std::filesystem::exists(device.host("ran")));
}

// Nothing a script does runs a host program or host code, or reads a host
// file outside the device: io.popen and the loading of C libraries answer
// as a library built without them, and the file loaders take device paths.
TEST(LuaRuntimeShim, ScriptsReachNoHostProgramCodeOrFile) {
  TempDevice device;
  // This folder lies outside the device. The script is given its full path, so a refusal cannot
  // come from not knowing where the files are.
  test::TempDir host;
  const std::string marker = host.file("touched");
  // A loader that tried this file would fail with "open" as the third result of loadlib. The
  // expected "absent" shows that loading is not there at all.
  test::writeHostFile(host.file("mod.so"), "not a library");
  test::writeHostFile(host.file("secret.lua"), "return 'host'");
  test::writeHostFile(device.host("module.lua"), "return 'device'");
  const CString hostFolder = core::fromUtf8(host.path());
  // The folder is set between single quotes in the Lua text, so its path must hold no quote or
  // backslash. Functions that raise an error go through pcall, while os.execute, loadlib and
  // loadfile return nil. The error of require is searched for mod.so, because a search through
  // cpath would list the name. The last field asks for a binary chunk by mode 'b' and must still
  // get nil.
  const CString script = u"function f()\n"
                         u"  local folder = '" + hostFolder + u"'\n"
                         u"  local popened, popenError = pcall(io.popen, 'touch ' .. folder .. '/touched')\n"
                         u"  local executed = os.execute('touch ' .. folder .. '/touched')\n"
                         u"  local library, libraryError, where = package.loadlib(folder .. '/mod.so', '*')\n"
                         u"  package.cpath = folder .. '/?.so'\n"
                         u"  local required, requireError = pcall(require, 'mod')\n"
                         u"  local hostChunk = loadfile(folder .. '/secret.lua')\n"
                         u"  local hostDone = pcall(dofile, folder .. '/secret.lua')\n"
                         u"  return table.concat({tostring(popened), popenError:match(\"'popen' not supported\") or popenError,\n"
                         u"      tostring(executed), tostring(library), where, tostring(required),\n"
                         u"      tostring(requireError:find('mod.so', 1, true)), tostring(hostChunk), tostring(hostDone),\n"
                         u"      loadfile('\\\\module.lua')(), dofile('\\\\module.lua'),\n"
                         u"      tostring(load(string.dump(function() end), 'dumped', 'b'))}, '|')\n"
                         u"end";
  // In order: two fields for popen, one for os.execute, two for loadlib, two for require, then the
  // host file by loadfile and dofile, the device's file by both, and the binary chunk.
  EXPECT_EQ(CString(u"false|'popen' not supported|nil|nil|absent|false|nil|nil|false|device|device|nil"), run(script));
  // A command that ran but was reported as failed would have left this file behind.
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// require finds modules on the device's paths, never a host file, and loads
// text only: a precompiled chunk, which Lua would run unchecked, is refused
// wherever it lies. The device's programs have no console: the standard
// input reads as empty.
TEST(LuaRuntimeShim, ModulesComeFromTheDeviceAsText) {
  TempDevice device;
  test::TempDir host;
  test::writeHostFile(host.file("hostmod.lua"), "return 'host'");
  std::filesystem::create_directories(device.host("lib"));
  test::writeHostFile(device.host("lib/devmod.lua"), "return 'device'");
  // The script writes its own compiled function to dumped.lua and then requires it. searchpath
  // finds that file, so the failure comes from its content and not from the path, and the message
  // confirms it. dofile without a name runs the standard input, which as an empty chunk gives zero
  // results.
  const CString script = u"function f()\n"
                         u"  package.path = '" + core::fromUtf8(host.path()) + u"/?.lua'\n"
                         u"  local fromHost = pcall(require, 'hostmod')\n"
                         u"  package.path = '\\\\lib\\\\?.lua'\n"
                         u"  local dumped = assert(io.open('\\\\lib\\\\dumped.lua', 'wb'))\n"
                         u"  dumped:write(string.dump(function() return 'ran' end))\n"
                         u"  dumped:close()\n"
                         u"  local binary, why = pcall(require, 'dumped')\n"
                         u"  return table.concat({tostring(fromHost), require('devmod'), tostring(binary),\n"
                         u"      tostring(why:find('attempt to load a binary chunk', 1, true) ~= nil),\n"
                         u"      package.searchpath('dumped', package.path), tostring(package.searchpath('x', '/?')),\n"
                         u"      tostring(io.read()), io.stdin:read('a'), tostring(select('#', dofile()))}, '|')\n"
                         u"end";
  // The two reads of the empty input differ: a line at the end of input is nil, while reading all
  // of it gives the empty text between the last two bars.
  EXPECT_EQ(CString(u"false|device|false|true|\\lib\\dumped.lua|nil|nil||0"), run(script));
}

// A device program that never ends keeps its script waiting only until the
// script's time is over; then the program is ended too.
TEST(LuaRuntimeShim, ProgramsThatNeverEndEndWithTheScriptsTime) {
  // The program sleeps for 600 seconds, so the test ends early only if the script's limit also
  // cuts off a wait inside a C++ call.
  ScopedLimits limits(limitsOf(400));
  // Both ways of starting a program are tried, the script library's and the Hal layer's.
  const char16_t* const kWaits[] = {
      u"function f() os.execute('\\\\Windows\\\\forever.exe') end",
      u"function f() HalOut.executeProcess('\\\\Windows\\\\forever.exe', '') end",
  };
  for (const char16_t* wait : kWaits) {
    SCOPED_TRACE(core::toUtf8(wait));
    // A new device for each way keeps the second pass from reading the first program's pid file.
    TempDevice device;
    // exec replaces the shell but keeps its process number, so the number written before it is
    // that of the sleeping program. The rename makes pid appear only when it is complete.
    test::writeDeviceScript(device, "Windows/forever.exe",
                            "echo $$ > \"$DEVICE_ROOT/pid.tmp\"; mv \"$DEVICE_ROOT/pid.tmp\" \"$DEVICE_ROOT/pid\"; "
                            "exec sleep 600");
    TestInstaller installer;
    InstallerScript script(installer);
    EXPECT_EQ(0, runScript(script, wait, u"f", 0).front().Find(u"4: [string "));
    // Any Lua error would start with the same text, so the stop reason is what tells the time
    // limit from the others.
    EXPECT_EQ(ScriptStop::kTimeLimit, script.stopReason());
    const pid_t program = std::stoi(test::readHostFile(device.host("pid")));
    // Signal 0 sends nothing and only asks whether the process exists. One that has ended but was
    // not waited for still counts as existing, so the program must have been both ended and
    // collected.
    EXPECT_NE(0, kill(program, 0)) << "the program still runs";
  }
}

TEST(LuaRuntimeShim, LocaleNamesMapToLocaleIdsOfThisProcess) {
  TempDevice device;
  // The text is copied, because a later setlocale call may overwrite the buffer it returns.
  const std::string hostLocale = std::setlocale(LC_ALL, nullptr);
  // The script locale belongs to the process, so a test that ran before could have left one set.
  resetScriptLocale();
  // Setting a locale gives the name back as the script wrote it, while asking gives "English". The
  // unknown name gives nil and changes nothing, as the next question shows. A single category such
  // as numeric or time gets nil, both for setting and for asking.
  EXPECT_EQ(CString(u"ENGLISH|English|nil|English|nil|nil"), run(uR"(
      function f()
        local chosen = os.setlocale('ENGLISH')
        local asked = os.setlocale()
        local unknown = tostring(os.setlocale('Klingon'))
        return chosen .. '|' .. asked .. '|' .. unknown .. '|' .. os.setlocale() .. '|' ..
               tostring(os.setlocale('German', 'numeric')) .. '|' .. tostring(os.setlocale(nil, 'time'))
      end)"));
  // 1033 is the Windows locale id of US English. It is still set although the script host is
  // already gone.
  EXPECT_EQ(1033u, scriptLocaleId());
  resetScriptLocale();
  EXPECT_EQ(hostLocale, std::setlocale(LC_ALL, nullptr)) << "the program's own locale stays";
}

}  // namespace
}  // namespace zet::scripting
