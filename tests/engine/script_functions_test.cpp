// The TI_ functions on a real installer object and a temporary device, one
// Lua script per group: features, variables and run state, versions and
// OS, installed products, programs on the target. Each script asserts the
// functions' answers; the test then reads what they changed.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <string>
#include <vector>

#include "core/text_traits.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"
#include "platform/program_data_path.h"
#include "scripting/custom_action_folder.h"
#include "scripting/installer_functions.h"
#include "scripting/installer_script.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/device_programs.h"

namespace zet::engine {
namespace {

// Runs small Lua scripts against a live installer and checks both what the functions return to Lua
// and what they leave behind. A test prepares features, files, registry entries or programs,
// passes a script defining f to run(), and expects "ok", which f returns only after its last
// assert has passed. The C++ side then reads the installer, the captured admin log or files under
// the device root. Each test has its own fixture and so its own installer_, but the custom action
// folder is set through a free function outside the installer, so tests that set it clear it
// afterwards.
class ScriptFunctionsTest : public InstallerRunTest {
 protected:
  // Runs the script's function f: "ok", or the failure.
  std::string run(const char16_t* text) {
    // The script object lives for this one call, while its changes to installer_ stay and can be
    // inspected after run() returns.
    scripting::InstallerScript script(*installer_);
    CString result;
    // The call passes no arguments and asks for one result. Short-circuiting skips the call when
    // loading fails, so status and message below belong to the step that failed.
    if (!script.loadScript(text) || !script.callFunction(u"f", 0, nullptr, 1, &result)) {
      // A failure reads as a number, a colon and the message, so it can't be mistaken for "ok",
      // and the text of a failed assert shows up in the EXPECT_EQ output.
      result = CString::Formatted(u"%d: %s", script.status(), script.message());
    }
    return core::toUtf8(result.c_str());
  }

  // A device program that records its arguments, one per line, in
  // args/<name>.txt and ends with the exit code.
  void recordingProgram(const std::string& devicePath, const std::string& name, int exitCode) {
    // The shell repeats the printf format for each argument, giving one line apiece. The output
    // goes to a .tmp file and is then renamed, so a test that waits for the .txt file to appear
    // can't read a half-written one. The exit comes last, after the record is in place.
    test::writeDeviceScript(device_, devicePath,
                            "mkdir -p \"$DEVICE_ROOT/args\"; printf '%s\\n' \"$@\" > \"$DEVICE_ROOT/args/" + name +
                                ".tmp\"; mv \"$DEVICE_ROOT/args/" + name + ".tmp\" \"$DEVICE_ROOT/args/" + name +
                                ".txt\"; exit " + std::to_string(exitCode));
  }
  // Doesn't wait: the program must have finished before this is called, or waitForHostFile() must
  // have seen its file.
  std::string recorded(const std::string& name) { return test::readHostFile(device_.host("args/" + name + ".txt")); }
  // A file below the device root, its folders made.
  void put(const std::string& relative, const std::string& bytes) {
    // Paths here are relative and use forward slashes: "Data/in.txt" is the file a script calls
    // \Data\in.txt.
    boost::filesystem::create_directories(boost::filesystem::path(device_.host(relative)).parent_path());
    test::writeHostFile(device_.host(relative), bytes);
  }

  // Built while the fixture is constructed, after the base class and before SetUp() or the test
  // body.
  std::unique_ptr<Installer> installer_ = makeInstaller();
};

TEST_F(ScriptFunctionsTest, Features) {
  auto maps = addFeature(*installer_, u"Maps");
  addFeature(*installer_, u"Europe", maps);
  auto america = addFeature(*installer_, u"America", maps);
  auto fonts = addFeature(*installer_, u"Fonts");
  fonts->setVisibility(model::kVisibilityHidden);
  // Links Fonts to Maps by its full path. Fonts is hidden and no script line selects it, so its
  // selection changing along with Maps shows that the link is followed both ways.
  maps->addComponentFeature(u"Feature/Fonts");
  EXPECT_EQ("ok", run(uR"(function f()
    assert(not TI_IsFeatureSelected('Feature/Maps'), 'not selected yet')
    TI_SelectFeature('Feature/Maps', true)
    assert(TI_IsFeatureSelected('Feature/Maps') and TI_IsFeatureSelected('Feature/Fonts'), 'selected with its component')
    assert(not TI_IsFeatureSelected('Feature/Nothing'), 'no such feature')
    TI_SelectFeature('Feature/Nothing', true)
    assert(TI_GetSubFeaturesCount('Feature/Maps') == 2 and TI_GetSubFeaturesCount('Feature/Nothing') == 0, 'count')
    local ok, name = TI_GetSubFeatureFullName('Feature/Maps', 1)
    assert(ok and name:match('Maps/America$'), 'full name ' .. tostring(name))
    assert(not TI_GetSubFeatureFullName('Feature/Maps', 2) and not TI_GetSubFeatureFullName('Feature/Maps', -1), 'index')
    TI_SetFeatureProperty('Feature/Maps', 'description', 'Stra\u{df}en')
    TI_SetFeatureProperty('Feature/Maps', 'display', 'Not visible')
    TI_SetFeatureProperty('Feature/Maps', 'preselection', 'Required')
    TI_SetFeatureProperty('Feature/Maps', 'Description', 'ignored: the names are exact')
    TI_HideFeature('Feature/Maps/America')
    assert(TI_GetSubFeaturesCount('Feature/Maps') == 1, 'hidden')
    TI_SelectFeature('Feature/Maps', false)
    assert(not TI_IsFeatureSelected('Feature/Maps') and not TI_IsFeatureSelected('Feature/Fonts'), 'deselected')
    return 'ok'
  end)"));
  // Still the value set under 'description'; the later call with a capital D changed nothing.
  EXPECT_EQ(CString(u"Stra\u00dfen"), maps->description());
  EXPECT_EQ(model::kVisibilityHidden, maps->visibility());
  // The script could still deselect Maps after making it required, so the preselection doesn't
  // block TI_SelectFeature.
  EXPECT_EQ(model::kPreselectedRequired, maps->selection());
  // Hiding through the script takes the node out of its parent's children, unlike setVisibility()
  // on Fonts, which only marks it.
  EXPECT_FALSE(maps->findChild(u"America"));
  EXPECT_TRUE(installer_->selectedFeatures().empty());
}

TEST_F(ScriptFunctionsTest, VariablesAndRunState) {
  // Source of two answers in the script: format 'D' gives the number in decimal, "1031", and the
  // custom language file name is "German". An unknown format gives an empty string.
  installer_->applyLanguage(1031, u"German");
  scripting::setCustomActionExecFolder(u"\\Temp\\Action");
  std::vector<std::string> log = adminLogLinesOf([&] {
    // Backslashes are doubled for Lua, since C++ leaves a raw literal alone. The box answers are
    // the Windows button codes: 7 is No, 6 is Yes and 1 is OK. A yes/no box therefore answers No
    // unless the script passes another default, and a call without text gives -1.
    EXPECT_EQ("ok", run(uR"(function f()
      assert(TI_SetVariableValue('DataFolder', '\\Data\\Gr\u{fc}n') == 1, 'set')
      assert(TI_GetVariableValue('DataFolder') == '\\Data\\Gr\u{fc}n', 'get')
      assert(TI_GetVariableValue('<DATAFOLDER>') == TI_GetVariableValue('DataFolder'), 'brackets and case')
      assert(TI_SetVariableValue('datafolder', '\\Other') == 1 and TI_GetVariableValue('DataFolder') == '\\Other', 'replace')
      assert(TI_GetVariableValue('NoSuchVariable') == '', 'unknown')
      assert(TI_SolveOutHalFolder('<WINDOWS>\\x.dll') == '\\Windows\\x.dll', 'solve out')
      assert(TI_SolveInHalFolder('<DataFolder>\\a') == '\\Other\\a', 'solve in')
      assert(TI_SetRedistLastError(true, 1603) == 1603 and TI_GetRedistLastError() == 1603, 'redist error')
      assert(TI_FormatLanguage('D') == '1031' and TI_FormatLanguage('x') == '', 'language ' .. TI_FormatLanguage('5'))
      assert(TI_GetCustomActionExecFolder() == '\\Temp\\Action', 'exec folder')
      assert(TI_GetCustomLanguageFileName() == 'German', 'custom language file')
      assert(TI_HasMadeChanges() == false, 'changes')
      TI_OverrideLaunchProgram('\\Program Files\\App\\app.exe', '/fast')
      TI_EnableInstallOnFeatSel(false)
      assert(TI_QueryProductState() == false and TI_ServiceStart('x') == -1, 'fixed answers')
      TI_LogMessage('plain line')
      TI_LogMessage('bad thing', 'error')
      -- Without the wizard's prompts a box shows nothing and answers its default.
      assert(TI_MessageBox('Continue?', 'mb_yesno') == 7 and TI_MessageBox('Continue?', 'MB_YESNO', 6) == 6, 'box')
      assert(TI_MessageBox('Note') == 1 and TI_MessageBox() == -1, 'ok box')
      return 'ok'
    end)"));
  });
  // The folder would otherwise stay set for whatever runs next in this process.
  scripting::setCustomActionExecFolder(CString());
  EXPECT_EQ(1603, installer_->getRedistLastError());
  EXPECT_EQ(CString(u"\\Program Files\\App\\app.exe"), installer_->getLaunchOverrideProgram());
  EXPECT_EQ(CString(u"/fast"), installer_->getLaunchOverrideArguments());
  EXPECT_FALSE(installer_->isInstallOnFeatureSelection());
  auto variable = installer_->definition().find(u"DataFolder");
  ASSERT_TRUE(variable);
  // The second assignment used the name 'datafolder', yet it replaced the value held under
  // DataFolder, because names match regardless of case.
  EXPECT_EQ(CString(u"\\Other"), variable->exactValue(1000, 0));
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "plain line"));
  // The 'error' type frames the text in asterisks, while a plain message is logged as it stands.
  // The search compares whole lines, so any extra prefix would make it fail.
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "********** bad thing **********"));
  // The box text is logged even though no box is shown.
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "Continue?"));
}

TEST_F(ScriptFunctionsTest, VersionsAndOperatingSystem) {
  // A version resource in a real PE file, as the device reads it.
  test::TempDir build;
  // The two versions differ so that the result tells them apart: the script finds 7.0.1 equal to
  // the file, which means the product version is compared, not the file version 1.0.0.0.
  test::writeHostFile(build.file("ver.rc"), "1 VERSIONINFO\nFILEVERSION 1,0,0,0\nPRODUCTVERSION 7,0,1,0\nBEGIN\nEND\n");
  test::writeHostFile(build.file("lib.c"), "int fixture(void) { return 1; }\n");
  int status = -1;
  // Needs the MinGW cross tools for 32-bit Windows on the host. The && chain stops at the first
  // failing step, so a missing tool gives a nonzero status and ends the test below.
  const std::string output = test::runCommand("cd " + test::shellQuote(build.path()) +
                                                  " && i686-w64-mingw32-windres ver.rc -O coff -o ver.o && "
                                                  "i686-w64-mingw32-gcc -shared -o lib.dll lib.c ver.o 2>&1",
                                              &status);
  ASSERT_EQ(0, status) << output;
  put("Windows/lib.dll", test::readHostFile(build.file("lib.dll")));
  std::vector<std::string> log = adminLogLinesOf([&] {
    // Comparisons return an order and a success flag, and the flag must be checked first: a
    // missing file gives 0, which alone would read as equal, and 'one' gives -1, which would read
    // as older. Parts compare as numbers, with missing ones taken as zero, so 7.0.1 is below 7.1
    // because 0 < 1 in the second part.
    EXPECT_EQ("ok", run(uR"(function f()
      local c, ok = TI_CompareVersions('1.2', '1.2.0')
      assert(c == 0 and ok, 'trailing zeros')
      c, ok = TI_CompareVersions('1.10', 2)
      assert(c < 0 and ok, 'number as text')
      c, ok = TI_CompareVersions('one', '1')
      assert(c == -1 and not ok, 'not a version')
      c, ok = TI_CheckFileVersion(false, '\\Windows\\lib.dll', '7.0.1')
      assert(c == 0 and ok, 'file version')
      c, ok = TI_CheckFileVersion(true, '\\Windows\\lib.dll', '7.1')
      assert(c < 0 and ok, 'older file')
      c, ok = TI_CheckFileVersion(false, '\\Windows\\missing.dll', '1.0')
      assert(c == 0 and not ok, 'missing file')
      local major, minor, build, revision, vok = HalOut.getFileVersion('\\Windows\\lib.dll')
      assert(vok and major == 7 and minor == 0 and build == 1 and revision == 0, 'Hal file version')
      local newer, nok = TI_IsOSNewerThan(false, 'Windows 2000')
      assert(newer and nok, 'newer than 2000')
      local same, sok = TI_IsOSEqualTo(true, 'Windows 2000')
      assert(not same and sok, 'not 2000')
      assert(select(2, TI_IsOSNewerThan(false, 'Windows 95')) == false, 'unknown name')
      local _, _, sp = HalOut.getOSVersion()
      assert(TI_GetOSServicePack(false) == sp and TI_IsOSServer(false) == false, 'service pack')
      return 'ok'
    end)"));
  });
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "Comparing 1.2 with 1.2.0:0"));
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "Failed comparing values"));
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "Comparing file \\Windows\\lib.dll version (7.0.1) with 7.0.1:0"));
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "Failed comparing file version"));
}

TEST_F(ScriptFunctionsTest, InstalledProducts) {
  // Another product's installed log, where its folder's program data is.
  model::InstalledProduct other;
  auto maps = std::make_shared<model::FeatureNode>();
  maps->rename(u"Maps");
  other.addFeature(maps);
  std::vector<uint8_t> bytes;
  other.writeXml(bytes);
  // The log has to lie in the folder built from the product name, since the script loads the
  // product by that name alone. The folder is created before the file is written.
  const CString folder = platform::buildProgramDataPath(*services_, false, u"Other App");
  ASSERT_TRUE(services_->createDirectoryRec(folder));
  ASSERT_TRUE(platform::writeBufferToFile(*services_, bytes, platform::combinePath(folder, u"InstalledLog.xml")));

  // Handles count up from 1, and loading the same name again returns the first handle. A product
  // without a log gets handle 2 but supports nothing and has no features.
  EXPECT_EQ("ok", run(uR"(function f()
    local h = TI_InstalledProductLoad('Other App')
    assert(h == 1 and TI_InstalledProductLoad('Other App') == h, 'loaded once')
    local empty = TI_InstalledProductLoad('Nothing Here')
    assert(empty == 2, 'a folder without a log still gets a handle')
    assert(TI_InstalledProductIsFeatureInstalled(h, 'maps'), 'feature, any case')
    assert(not TI_InstalledProductIsFeatureInstalled(h, 'Roads'), 'other feature')
    assert(not TI_InstalledProductIsFeatureInstalled(empty, 'Maps'), 'no record')
    assert(TI_InstalledProductInstallerSupport(h, 'roboactions'), 'actions')
    assert(TI_InstalledProductInstallerSupport(h, 'Anything'), 'other capability')
    assert(not TI_InstalledProductInstallerSupport(0, 'Anything') and not TI_InstalledProductInstallerSupport(empty, 'x'), 'no product')
    TI_InstalledProductSendActions(h, 'REMOVE', 'Maps')
    TI_InstalledProductSendActions(h, 'update', 'Maps')
    TI_InstalledProductSendActions(empty, 'remove', 'Maps')
    TI_InstalledProductSendActions(7, 'remove', 'Maps')
    return 'ok'
  end)"));
  model::InstalledProductList& list = installer_->getInstalledProductList();
  std::vector<int> handles;
  ASSERT_TRUE(list.getHandlesWithActions(handles));
  // Only the loaded product has queued actions; those sent to the empty product and to the unused
  // handle 7 were dropped.
  EXPECT_EQ(std::vector<int>{1}, handles);
  model::InstalledProductList::ActionCursor cursor(list, 1);
  int32_t code = 0;
  CString text;
  ASSERT_TRUE(cursor.next(code, text));
  // 'REMOVE' was accepted in capitals and stored as code 1. The cursor finds no second entry, so
  // 'update' queued nothing.
  EXPECT_EQ(1, code);
  EXPECT_EQ(CString(u"Maps"), text);
  EXPECT_FALSE(cursor.next(code, text));
}

TEST_F(ScriptFunctionsTest, ProgramsOnTheTarget) {
  // Exit code 41 comes back to the script with ok still true, so for TI_InstallMsi the flag
  // doesn't mean that the program ended with 0. TI_UnregAsm differs: exit code 5 makes it return
  // false.
  recordingProgram("Windows/msiexec.exe", "msiexec", 41);
  // The script's bitness and framework number choose the folder: 32 and 4 lead here, 64 and 2 to
  // Framework64 with v2.0.50727. No 32-bit v2.0.50727 program is set up, so that request fails.
  recordingProgram("Windows/Microsoft.NET/Framework/v4.0.30319/RegAsm.exe", "regasm4", 0);
  recordingProgram("Windows/Microsoft.NET/Framework64/v2.0.50727/RegAsm.exe", "regasm64", 5);
  recordingProgram("Windows/viewer.exe", "viewer", 0);
  put("Data/report.tvx", "report");
  put("Data/in.txt", "payload");
  // Opening a document goes from the extension to its class, tvxfile, and from there to the open
  // command, where %1 becomes the document path. No such entry is made for .txt, so opening in.txt
  // returns 0.
  ASSERT_TRUE(services_->writeRegistryString(os::HKEY_CLASSES_ROOT, u".tvx", 0, u"", u"tvxfile", false));
  ASSERT_TRUE(services_->writeRegistryString(os::HKEY_CLASSES_ROOT, u"tvxfile\\shell\\open\\command", 0, u"",
                                             u"\\Windows\\viewer.exe -show \"%1\"", false));
  scripting::setCustomActionExecFolder(u"\\Temp\\Action");
  std::vector<std::string> log = adminLogLinesOf([&] {
    EXPECT_EQ("ok", run(uR"(function f()
      local code, ok = TI_InstallMsi('packages/app.msi', true, true)
      assert(code == 41 and ok, 'msiexec ' .. code)
      assert(TI_RegAsm('<WINDOWS>\\App\\lib.dll', 32, 4), 'regasm')
      assert(not TI_UnregAsm('\\App\\lib.dll', 64, 2, '/u'), 'a failing regasm')
      assert(not TI_RegAsm('\\App\\lib.dll', 32, 3), 'no such framework')
      assert(not TI_RegAsm('\\App\\lib.dll', 32, 2), 'framework not on the device')
      assert(TI_ShellExecuteEx('open', '\\Data\\report.tvx') == 1, 'document')
      assert(TI_ShellExecuteEx('open', '\\Data\\in.txt') == 0, 'no program for the type')
      assert(TI_CopyFileFromInToOutHal('\\Data\\in.txt', '\\Data\\out.txt') == 1, 'copy in to out')
      assert(TI_CopyFileFromOutToInHal('\\Data\\missing.txt', '\\Data\\x.txt') == 0, 'copy of nothing')
      return 'ok'
    end)"));
  });
  scripting::setCustomActionExecFolder(CString());
  // The relative package path was joined to the custom action folder and its slash turned into a
  // backslash.
  EXPECT_EQ("/i\n\\Temp\\Action\\packages\\app.msi\n/q\n", recorded("msiexec"));
  // <WINDOWS> was expanded, and the three options are those used when the script passes none. In
  // the next check the script's own '/u' is the only option.
  EXPECT_EQ("\\Windows\\App\\lib.dll\n/tlb\n/codebase\n/silent\n", recorded("regasm4"));
  EXPECT_EQ("\\App\\lib.dll\n/u\n", recorded("regasm64"));
  // The viewer may still be running when TI_ShellExecuteEx returns, so its record has to be
  // awaited before it is read.
  ASSERT_TRUE(test::waitForHostFile(device_.host("args/viewer.txt")));
  EXPECT_EQ("-show\n\\Data\\report.tvx\n", recorded("viewer"));
  EXPECT_EQ("payload", test::readHostFile(device_.host("Data/out.txt")));
  EXPECT_NE(log.end(),
            std::find(log.begin(), log.end(),
                      "REGASM: \\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\RegAsm.exe \"\\Windows\\App\\lib.dll\" "
                      "/tlb /codebase /silent"));
  // The nonzero exit code is logged as an error along with the full command line, framed like the
  // error message of a script.
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(),
                                 "********** Error invoking REGASM: "
                                 "\\Windows\\Microsoft.NET\\Framework64\\v2.0.50727\\RegAsm.exe \"\\App\\lib.dll\" /u. "
                                 "Error code is 5 **********"));
}

}  // namespace
}  // namespace zet::engine
