// The Hal methods on a temporary device: a script works with files,
// folders, text files and the registry through HalOut, and starts device
// programs; the test then reads the device's files and registry text.
#include "scripting/hal_methods.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <string>
#include <vector>

#include "tests/scripting/script_test_support.h"
#include "tests/support/device_programs.h"
#include "tests/support/temp_device.h"

namespace zet::scripting {
namespace {

using test::TempDevice;

// Runs the script's function f; its first result, or the failure.
CString runF(InstallerScript& script, const char16_t* text) {
  // One result is asked for. A load or run error comes back in its place as text, so a failed
  // comparison in a test prints the script's own message.
  std::vector<CString> results = runScript(script, text, u"f", 1);
  // An empty list becomes the empty text, which matches none of the texts the tests expect, so a
  // script that gives nothing back fails the comparison too.
  return results.empty() ? CString() : results[0];
}

// The steps of the script build on each other: notes.txt is written, read, measured, copied and
// given new times, and the copy moves into Sub, which is deleted near the end. Each assert carries
// a label or a value, so the text compared with "ok" tells which step broke. A step moved out of
// order can fail for want of an earlier one's file.
TEST(HalMethods, FilesFoldersAndTextFiles) {
  // Locals are destroyed in reverse order, so the script goes first, then the installer it was
  // built on, and the device's folder last.
  TempDevice device;
  TestInstaller installer;
  // The debug library makes the light userdata of a forged handle.
  ScriptWithDebugLibrary script(installer);
  EXPECT_EQ(CString(u"ok"), runF(script, uR"(
    local h = HalOut
    function f()
      assert(h.createDirectoryRec('\\Data\\Sub\\Deep'), 'createDirectoryRec')
      assert(h.createDirectory('\\Data\\One'), 'createDirectory')
      assert(not h.createDirectory('\\Data\\Two\\Three'), 'createDirectory without parent')
      local w = h.openFile('\\Data\\notes.txt', false)
      h.writeTextFile(w, 'Gr\u{fc}\u{df}e\r\nzwei')
      h.closeFile(w)
      h.closeFile(w)
      -- Every number is true: WRITE's number still opens for reading.
      local r = h.openFile('\\Data\\notes.txt', Enumerators.WRITE)
      local l1, l2, l3 = h.readTextFile(r), h.readTextFile(r), h.readTextFile(r)
      h.closeFile(r)
      assert(l1 == 'Gr\u{fc}\u{df}e\r' and l2 == 'zwei' and l3 == '', 'lines ' .. l1 .. '|' .. l2)
      assert(h.readTextFile(r) == '', 'closed handle')
      assert(h.openFile('\\Data\\missing.txt', true) == -1, 'missing file')
      assert(select('#', h.openFile('\\Data\\notes.txt')) == 0, 'openFile needs two arguments')
      local size, ok = h.getFileSize('\\Data\\notes.txt')
      assert(ok and size == 11, 'size ' .. size)
      assert(select(2, h.getFileSize('\\Data\\missing.txt')) == false, 'size of nothing')
      assert(h.copyFile('\\Data\\notes.txt', '\\Data\\copy.txt', true), 'copy')
      assert(not h.copyFile('\\Data\\notes.txt', '\\Data\\copy.txt', true), 'copy over')
      assert(h.moveFile('\\Data\\copy.txt', '\\Data\\Sub\\moved.txt'), 'move')
      local e, d = h.exists('\\Data\\Sub')
      assert(e and d, 'folder exists')
      e, d = h.exists('\\Data\\Sub\\moved.txt')
      assert(e and not d, 'file exists')
      assert(not h.exists('\\Data\\gone'), 'nothing there')
      local _, _, before = h.getFileTimes('\\Data\\notes.txt', true, true, true)
      assert(h.setFileTimes('\\Data\\notes.txt', 0, 0, -1), 'setFileTimes')
      local c, a, lw, tok = h.getFileTimes('\\Data\\notes.txt', false, false, true)
      assert(tok and c == 0 and a == 0 and lw ~= before, 'times ' .. lw)
      assert(h.removeDirectory('\\Data\\One'), 'removeDirectory')
      -- The tree goes, its folder stays until removed.
      assert(h.deleteTree('\\Data\\Sub') and h.removeDirectory('\\Data\\Sub'), 'deleteTree')
      local p, pok = h.getSpecialFolderPath('CSIDL_PROGRAM_FILES')
      assert(pok and p == '\\Program Files\\', 'special folder ' .. p)
      assert(select('#', h.getSpecialFolderPath('CSIDL_NOPE')) == 0, 'unknown folder name')
      assert(select('#', h.getSpecialFolderPath('REG_SZ')) == 2, 'any number of the table is a folder number')
      local t, tk = h.getTempPath()
      assert(tk and #t > 0, 'temp')
      -- No handle a script did not get from the layer is taken.
      local up local function g() return up end
      h.closeFile(debug.upvalueid(g, 1))
      assert(h.readTextFile(io.stdout) == '' and not h.regCloseKey(debug.upvalueid(g, 1)), 'forged handles')
      return 'ok'
    end)"));
  // The literal is split before the e because a hex escape takes every hex digit that follows, and
  // \xdfe would be one number.
  EXPECT_EQ("Gr\xfc\xdf" "e\r\nzwei", test::readHostFile(device.host("Data/notes.txt")));
  // The host's own view is asked here, so a layer that only reported success would still fail. The
  // moved copy lay in this folder and went with the tree.
  EXPECT_FALSE(boost::filesystem::exists(device.host("Data/Sub")));
  EXPECT_FALSE(boost::filesystem::exists(device.host("Data/One")));
}

// What a script removes through the layer or the script library, a link
// among it, goes as a link: the files it points to, read-only ones too, stay
// as they were.
TEST(HalMethods, ScriptsRemoveALinkNeverWhatItPointsTo) {
  TempDevice device;
  // The folder with the user's files lies beside Data, not in it, so the links made below are the
  // only way from Data to these files.
  boost::filesystem::create_directories(device.host("My Documents/Notes"));
  boost::filesystem::create_directories(device.host("Data/Sub"));
  test::writeHostFile(device.host("My Documents/survey.txt"), "the user's survey");
  test::writeHostFile(device.host("My Documents/Notes/n.txt"), "notes");
  // Read-only is the harder case: a removal that followed the link might first make the file
  // writable, which the permission check at the end would show.
  boost::filesystem::permissions(device.host("My Documents/survey.txt"), boost::filesystem::owner_read);
  // A relative link is resolved from the folder that holds it, so this one needs two steps up to
  // reach the device's root and the links directly in Data need one. Lying in Sub, it is met only
  // while deleteTree works its way down.
  boost::filesystem::create_directory_symlink("../../My Documents", device.host("Data/Sub/docs"));
  boost::filesystem::create_directory_symlink("../My Documents/Notes", device.host("Data/notes"));
  boost::filesystem::create_symlink("../My Documents/survey.txt", device.host("Data/survey.txt"));
  TestInstaller installer;
  InstallerScript script(installer);
  // The two links directly in Data go through os.remove, one to a folder and one to a file. What
  // is left for deleteTree is Sub with its link.
  EXPECT_EQ(CString(u"true|true|true"), runF(script, uR"(
    function f()
      return tostring(os.remove('\\Data\\notes')) .. '|' .. tostring(os.remove('\\Data\\survey.txt')) .. '|' ..
             tostring(HalOut.deleteTree('\\Data'))
    end)"));
  // is_empty throws for a missing folder, so this shows both that deleteTree took all the contents
  // and that it left Data itself in place.
  EXPECT_TRUE(boost::filesystem::is_empty(device.host("Data")));
  EXPECT_EQ("the user's survey", test::readHostFile(device.host("My Documents/survey.txt")));
  EXPECT_EQ(boost::filesystem::owner_read,
            boost::filesystem::status(device.host("My Documents/survey.txt")).permissions());
  // This file could be reached by two ways, through the removed link to Notes and through the link
  // to its parent folder in Sub.
  EXPECT_EQ("notes", test::readHostFile(device.host("My Documents/Notes/n.txt")));
}

TEST(HalMethods, Registry) {
  TempDevice device;
  TestInstaller installer;
  {
    // The inner block ends the script before the registry text is read. The script closes k itself
    // but leaves ro and left open.
    InstallerScript script(installer);
    // The values are enumerated until the first index that is not ok, here 3, and sorted before
    // the comparison, so the test does not depend on their order. Child is created with FORCE_32
    // yet listed and deleted through DEFAULT, so both views must lead to the same key. A wrong
    // type or a missing index gives false as the last result, while an unknown view or root name
    // gives no results.
    EXPECT_EQ(CString(u"ok"), runF(script, uR"(
      local h = HalOut
      local root, key = 'HKEY_LOCAL_MACHINE', 'Software\\Acme\\App'
      function f()
        local created, ok = h.regCreateKey(root, key, 'DEFAULT')
        assert(ok, 'create')
        local k = h.regOpenKey(root, key, 'WRITE', 'DEFAULT')
        assert(h.writeRegistryStringValue(root, key, 'DEFAULT', 'Path', '\\Program Files\\Gr\u{fc}\u{df}e'), 'write text')
        assert(h.writeRegistryDwordValue(root, key, 'DEFAULT', 'Count', 42), 'write number')
        assert(h.writeRegistryDwordValue(root, key, 'DEFAULT', 'Gone', 1), 'write number')
        local t, tok = h.readRegistryStringValue(root, key, 'DEFAULT', 'Path')
        assert(tok and t == '\\Program Files\\Gr\u{fc}\u{df}e', 'read text ' .. t)
        local n, nok = h.readRegistryDwordValue(root, key, 'DEFAULT', 'Count')
        assert(nok and n == 42, 'read number')
        assert(select(2, h.readRegistryDwordValue(root, key, 'DEFAULT', 'Path')) == false, 'number of a text')
        local names = {}
        for i = 0, 5 do
          local name, typeName, eok = h.regEnumValues(k, i)
          if not eok then break end
          names[#names + 1] = name .. '=' .. typeName
        end
        table.sort(names)
        assert(table.concat(names, ',') == 'Count=REG_DWORD,Gone=REG_DWORD,Path=REG_SZ', table.concat(names, ','))
        assert(select(2, h.regCreateKey(root, key .. '\\Child', 'FORCE_32')), 'create child')
        local child, _, kok = h.regEnumKeys(k, 0)
        assert(kok and child == 'Child', 'enum keys')
        assert(select(3, h.regEnumKeys(k, 1)) == false, 'no second key')
        assert(h.regKeyIsEmpty(root, key .. '\\Child', 'DEFAULT'), 'empty child')
        assert(h.regDeleteValue(k, 'Gone'), 'delete value')
        assert(h.regCloseKey(k) and not h.regCloseKey(k), 'close once')
        assert(h.regDeleteKey(root, key .. '\\Child', 'DEFAULT'), 'delete key')
        local ro = h.regOpenKey(root, key, 'READ_ONLY', 'DEFAULT')
        assert(select(3, h.regEnumValues(ro, 0)), 'read-only key')
        local left = h.regOpenKey(root, key, 'WRITE', 'DEFAULT')
        assert(select('#', h.regOpenKey(root, key, 'READ_ONLY', 'NO_VIEW')) == 0, 'unknown view')
        assert(select('#', h.regCreateKey('CSIDL_APPDATA', key, 'DEFAULT')) == 0, 'folder as root')
        assert(select('#', h.readRegistryStringValue('HKEY_CURRENT_CONFIG', key, 'DEFAULT', 'Path')) == 0, 'unknown root')
        return 'ok'
      end)"));
  }
  // The keys left open were closed with the script.
  const std::string text = test::readHostFile(device.host(".device/HKEY_LOCAL_MACHINE.reg"));
  EXPECT_NE(std::string::npos, text.find("[HKEY_LOCAL_MACHINE\\Software\\Acme\\App]")) << text;
  // 42 is 2a in hexadecimal, filled up to the eight digits of a dword.
  EXPECT_NE(std::string::npos, text.find("\"Count\"=dword:0000002a")) << text;
  // The registry text is UTF-8, with two bytes for each of the two special letters, unlike the
  // text file of the first test, which has one.
  EXPECT_NE(std::string::npos, text.find("Gr\xc3\xbc\xc3\x9f" "e")) << text;
  // Gone was written and deleted while k was open, so its absence shows that the deletion reached
  // the file and not just the open key.
  EXPECT_EQ(std::string::npos, text.find("Gone")) << text;
  EXPECT_EQ(std::string::npos, text.find("Child")) << text;
}

TEST(HalMethods, Processes) {
  TempDevice device;
  // Each argument is printed with a bar after it, which shows where one ends. The output goes to a
  // temporary name first and is then renamed, so args.txt only ever appears complete.
  test::writeDeviceScript(device, "Windows/tool.exe",
                          "printf '%s|' \"$@\" > \"$DEVICE_ROOT/args.tmp\"; mv \"$DEVICE_ROOT/args.tmp\" "
                          "\"$DEVICE_ROOT/args.txt\"; exit 3");
  TestInstaller installer;
  InstallerScript script(installer);
  // The exit code 3 can be known only after the program ended, so the first call must have waited
  // for it. A program that cannot be started gives code 0, which only the second result tells from
  // a normal end.
  EXPECT_EQ(CString(u"3 true|0 false"), runF(script, uR"(
      function f()
        local code, ok = HalOut.executeProcess('\\Windows\\tool.exe', 'one "two three"')
        local missingCode, missingOk = HalOut.executeProcess('\\Windows\\missing.exe', '', 0, 1000)
        return code .. ' ' .. tostring(ok) .. '|' .. missingCode .. ' ' .. tostring(missingOk)
      end)"));
  // The quotes join two words into one argument and are not passed on: splitting at each blank
  // would give "one|two|three|".
  EXPECT_EQ("one|two three|", test::readHostFile(device.host("args.txt")));
}

}  // namespace
}  // namespace zet::scripting
