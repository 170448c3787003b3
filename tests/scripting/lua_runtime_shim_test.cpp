// The script library's files, programs and locale are the device's: real
// Lua scripts on a temporary device name device paths.
#include "scripting/lua_runtime_shim.h"

#include <gtest/gtest.h>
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
  EXPECT_EQ("text", test::readHostFile(device.host("Temp/new.txt")));
  EXPECT_EQ("old", test::readHostFile(device.host("Temp/moved.txt")));
  EXPECT_FALSE(std::filesystem::exists(device.host("Temp/locked.txt")));
  EXPECT_FALSE(std::filesystem::exists(device.host("Temp/old.txt")));
}

TEST(LuaRuntimeShim, TemporaryFilesLiveInTheDevicesTempFolder) {
  TempDevice device;
  const CString result = run(uR"(
      function f()
        local name = os.tmpname()
        local file = assert(io.tmpfile())
        file:write('scratch')
        file:seek('set')
        return name .. '|' .. file:read('a')
      end)");
  EXPECT_EQ(0, result.Find(u"\\Temp\\lua")) << core::toUtf8(result.c_str());
  EXPECT_NE(-1, result.Find(u".tmp|scratch")) << core::toUtf8(result.c_str());
  const std::string name = core::toUtf8(result.Left(result.Find(u'|')).Mid(6).c_str());
  EXPECT_TRUE(std::filesystem::exists(device.host("Temp/" + name)));
}

// The whole text names the program: a text with arguments names none.
TEST(LuaRuntimeShim, ExecuteStartsTheProgramTheTextNames) {
  TempDevice device;
  test::writeDeviceScript(device, "Windows/tool.exe", "touch \"$DEVICE_ROOT/ran\"; exit 3");
  EXPECT_EQ(CString(u"nil exit 3|nil|true"), run(uR"(
      function f()
        local ok, how, code = os.execute('\\Windows\\tool.exe')
        local withArguments = os.execute('\\Windows\\tool.exe one')
        return tostring(ok) .. ' ' .. how .. ' ' .. code .. '|' .. tostring(withArguments) .. '|' ..
               tostring(os.execute())
      end)"));
  EXPECT_TRUE(std::filesystem::exists(device.host("ran")));
}

TEST(LuaRuntimeShim, LocaleNamesMapToLocaleIdsOfThisProcess) {
  TempDevice device;
  const std::string hostLocale = std::setlocale(LC_ALL, nullptr);
  resetScriptLocale();
  EXPECT_EQ(CString(u"ENGLISH|English|Klingon|C|nil|nil"), run(uR"(
      function f()
        local chosen = os.setlocale('ENGLISH')
        local asked = os.setlocale()
        local unknown = os.setlocale('Klingon')
        return chosen .. '|' .. asked .. '|' .. unknown .. '|' .. os.setlocale() .. '|' ..
               tostring(os.setlocale('German', 'numeric')) .. '|' .. tostring(os.setlocale(nil, 'time'))
      end)"));
  EXPECT_EQ(0u, scriptLocaleId());
  resetScriptLocale();
  EXPECT_EQ(hostLocale, std::setlocale(LC_ALL, nullptr)) << "the program's own locale stays";
}

}  // namespace
}  // namespace zet::scripting
