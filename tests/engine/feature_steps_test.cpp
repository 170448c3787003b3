// The settings of installed features applied by the engine on a simulated
// device: shortcuts and their icons, file associations, registry trees,
// feature scripts, firewall rules on a desktop target, and the device's own
// package handed to its CAB installer after the installation.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/text_traits.h"
#include "model/installed_product.h"
#include "model/platform_id.h"
#include "platform/file_operations.h"
#include "tests/engine/engine_harness.h"
#include "tests/support/device_programs.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

// A program, a library and the items that set them up.
const FileTree kProgramFiles = {{"bin/survey.exe", "program"}, {"bin/sync.dll", "library"}};

// The text becomes part of an XML definition, so markup characters inside attributes are escaped:
// "&lt;TARGETDIR&gt;" is read as the macro <TARGETDIR>, and "&quot;%1&quot;" as "%1" with its
// quotes. The shortcut's IconPath uses '/' on purpose of comparison with the backslashes expected
// in the registry. The value "Data" holds %DATA%, which has to arrive there unexpanded, unlike the
// macro.
const char kProgramItems[] =
    "<Shortcuts>\n"
    "<Shortcut Name=\"Field Survey\" LinkPos=\"MenuPrograms\" LinkedTo=\"&lt;TARGETDIR&gt;\\bin\\survey.exe\" "
    "IconPath=\"&lt;TARGETDIR&gt;/bin/survey.exe\" IconIndex=\"0\"/>\n"
    "</Shortcuts>\n"
    "<FileAssociations>\n"
    "<FileAssociation ProgId=\"FieldSurvey\" Description=\"Survey job\" "
    "IconPath=\"&lt;TARGETDIR&gt;\\bin\\survey.exe\" IconIndex=\"2\">\n"
    "<FileExtensions>\n"
    "<FileExtension Name=\"job\" Command=\"&lt;TARGETDIR&gt;\\bin\\survey.exe\" ExpAssReset=\"RemoveAll\">\n"
    "<FileActions>\n"
    "<FileAction Type=\"open\" Arguments=\"&quot;%1&quot;\"/>\n"
    "<FileAction Type=\"print\" Arguments=\"/p &quot;%1&quot;\"/>\n"
    "</FileActions>\n"
    "</FileExtension>\n"
    "</FileExtensions>\n"
    "</FileAssociation>\n"
    "</FileAssociations>\n"
    "<Registry>\n"
    "<HKEY_LOCAL_MACHINE>\n"
    "<Key Name=\"Software\" Flag=\"Automatic\">\n"
    "<Key Name=\"Survey Works\" Flag=\"Persistent\" DefaultValue=\"installed\">\n"
    "<Value Name=\"Path\" Format=\"String\" Data=\"&lt;TARGETDIR&gt;\\bin\"/>\n"
    "<Value Name=\"Jobs\" Format=\"Dword\" Data=\"4\"/>\n"
    "<Value Name=\"Data\" Format=\"Expand\" Data=\"%DATA%\\jobs\"/>\n"
    "</Key>\n"
    "</Key>\n"
    "</HKEY_LOCAL_MACHINE>\n"
    "</Registry>\n"
    "<FeatureScripts>\n"
    "<FeatureScript Name=\"prepare\" ExecutionTime=\"onInstall\" Script=\"function exec() end\"/>\n"
    "<FeatureScript Name=\"cleanup\" ExecutionTime=\"onUninstall\" Script=\"function exec() end\"/>\n"
    "</FeatureScripts>\n"
    "<FirewallRules>\n"
    "<FirewallRule DisplayName=\"Survey sync\" ProgramPath=\"&lt;TARGETDIR&gt;\\bin\\survey.exe\" Protocol=\"Udp\"/>\n"
    "</FirewallRules>\n";

// A device with a firewall, as desktop targets have: the rules it was given.
class FirewallServices : public platform::CePlatformServices {
 public:
  // Lets the engine's firewall step go ahead; with the plain services of the other tests no rule
  // is set up.
  bool isFirewallAvailable() override { return true; }
  bool addFirewallRule(const model::FirewallRule& rule, uint32_t& result) override {
    // Kept as "name path", with the path as the engine passes it, so a test sees whether
    // <TARGETDIR> was replaced. The zero result and true report success to the engine.
    rules.push_back(core::toUtf8(rule.displayName().c_str()) + " " + core::toUtf8(rule.programPath().c_str()));
    result = 0;
    return true;
  }
  std::vector<std::string> rules;
};

// Runs go in a fixed order: extraEntries_ and services_ are filled first, because buildPackage
// packs the former and hands the latter to the installer; then come buildProgram, the target
// platform where one is needed, prepareRun and runEngine.
class FeatureStepsTest : public EngineHarness {
 protected:
  void buildProgram(const InstallerOptions& options = InstallerOptions()) {
    // The folder has to be on disk before buildPackage, which streams it from there.
    writeTree(fixtures_.file("program"), kProgramFiles);
    FixtureFeature program("Program", fixtures_.file("program"));
    program.items = kProgramItems;
    buildPackage({program}, options);
  }
  std::shared_ptr<model::FeatureNode> installedRecord() const {
    // Looks in the installed product, not in the definition the package brought, so it shows what
    // the run recorded. The result may be null, which is why the tests assert it before use.
    return installer_->getInstalledProduct()->findFeature(u"Feature/Program");
  }
  // The program data folder with "\\" and below the device root with "/".
  std::string programDataFolder() const {
    std::string path = core::toUtf8(installer_->getProgramDataFolder().c_str());
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
  std::string host(std::string devicePath) const {
    // Takes its argument by value and changes the copy. The path must start with a separator,
    // which substr(1) drops: "\Windows\a.txt" becomes "Windows/a.txt" below the device root.
    std::replace(devicePath.begin(), devicePath.end(), '\\', '/');
    return device_.host(devicePath.substr(1));
  }

  // Kept apart from the device root, so the source folders can't turn up among the files a run
  // installed.
  test::TempDir fixtures_;
};

TEST_F(FeatureStepsTest, SetsUpTheItemsOfAFeatureAndHandsTheDevicePackageToTheCabInstaller) {
  // Both packages are on offer; the content checked after the run shows that the signed one is
  // taken.
  extraEntries_.push_back({"SignedCabInstallationFile", "signed cab"});
  extraEntries_.push_back({"CabInstallationFile", "plain cab"});
  // Stands in for the device's CAB installer and notes its arguments. It writes to a temporary
  // name and then renames it, so the test, which waits for wceload-args.txt to appear, can't read
  // a half-written file.
  test::writeDeviceScript(device_, "Windows/wceload.exe",
                          "printf '%s\\n' \"$*\" > \"$DEVICE_ROOT/wceload-args.tmp\"\n"
                          "mv \"$DEVICE_ROOT/wceload-args.tmp\" \"$DEVICE_ROOT/wceload-args.txt\"\n");
  writeTree(device_.host("Windows/Start Menu/Programs"), {{"Notes.lnk", "18#\"\\Windows\\notes.exe\""}});
  buildProgram();
  prepareRun({"Program"});
  // Taken after the package was read and the run prepared, so an empty text here means that
  // neither step wrote to the registry and that all of the expected text below comes from the run.
  const std::string registryBefore = registryText(device_);

  RecordingListener listener;
  ASSERT_EQ(kResultSuccess, runEngine(listener));

  // The association with its icon and verbs, the shortcut's icon, the
  // feature's registry tree with its macros expanded.
  const std::string expected = R"(HKEY_CLASSES_ROOT.reg:
; Registry of the simulated device: HKEY_CLASSES_ROOT. One key per [line], its values below it.

[HKEY_CLASSES_ROOT]

[HKEY_CLASSES_ROOT\.job]
@="FieldSurvey.job"

[HKEY_CLASSES_ROOT\FieldSurvey.job]
@="Survey job"

[HKEY_CLASSES_ROOT\FieldSurvey.job\DefaultIcon]
@="\\Program Files\\Survey\\bin\\survey.exe,2"

[HKEY_CLASSES_ROOT\FieldSurvey.job\shell]

[HKEY_CLASSES_ROOT\FieldSurvey.job\shell\open]

[HKEY_CLASSES_ROOT\FieldSurvey.job\shell\open\command]
@="\"\\Program Files\\Survey\\bin\\survey.exe\" \"%1\""

[HKEY_CLASSES_ROOT\FieldSurvey.job\shell\print]

[HKEY_CLASSES_ROOT\FieldSurvey.job\shell\print\command]
@="\"\\Program Files\\Survey\\bin\\survey.exe\" /p \"%1\""
HKEY_LOCAL_MACHINE.reg:
; Registry of the simulated device: HKEY_LOCAL_MACHINE. One key per [line], its values below it.

[HKEY_LOCAL_MACHINE]

[HKEY_LOCAL_MACHINE\Security]

[HKEY_LOCAL_MACHINE\Security\Shell]

[HKEY_LOCAL_MACHINE\Security\Shell\StartInfo]

[HKEY_LOCAL_MACHINE\Security\Shell\StartInfo\Start]

[HKEY_LOCAL_MACHINE\Security\Shell\StartInfo\Start\Field Survey.lnk]
"Icon"="\\Program Files\\Survey\\bin\\survey.exe"

[HKEY_LOCAL_MACHINE\Software]

[HKEY_LOCAL_MACHINE\Software\Survey Works]
@="installed"
"Path"="\\Program Files\\Survey\\bin"
"Jobs"=dword:00000004
"Data"=expand:"%DATA%\\jobs"
)";
  ASSERT_TRUE(registryBefore.empty());
  // The whole text is compared, so a key too many fails just as a missing one does.
  // HKEY_CLASSES_ROOT comes first because registryText sorts by file name.
  EXPECT_EQ(expected, registryText(device_));

  // The files, the link and the package handed to the device's installer.
  FileTree installed = installedProgram();
  EXPECT_EQ(kProgramFiles, installed);
  // The number before '#' counts the quoted target: 36 characters of path and two quotes make 38.
  EXPECT_EQ("38#\"\\Program Files\\Survey\\bin\\survey.exe\"",
            test::readHostFile(device_.host("Windows/Start Menu/Programs/Field Survey.lnk")));
  const std::string cab = programDataFolder() + "\\TarvenInstaller.cab";
  EXPECT_EQ("signed cab", test::readHostFile(host(cab)));
  // The script runs as a program of its own and may not be done when the engine returns, hence the
  // wait. It is fatal because the next line reads the file.
  ASSERT_TRUE(test::waitForHostFile(device_.host("wceload-args.txt")));
  EXPECT_EQ("/noui " + cab + "\n", test::readHostFile(device_.host("wceload-args.txt")));

  // The script run at installation ran, the one for the removal did not;
  // the device has no firewall.
  EXPECT_TRUE(logged("Custom action prepare executed"));
  EXPECT_FALSE(logged("Executing cleanup custom action"));
  EXPECT_TRUE(listener.saw("onFeatureStepsBegin"));
  EXPECT_TRUE(listener.saw("onFeatureStepsEnd"));

  // The record lists what was set up, and only that.
  const auto record = installedRecord();
  ASSERT_TRUE(record);
  ASSERT_EQ(1, record->shortcutCount());
  EXPECT_EQ(CString(u"Field Survey"), record->shortcutAt(0)->name());
  ASSERT_EQ(1, record->fileAssociationCount());
  EXPECT_EQ(CString(u"FieldSurvey"), record->fileAssociationAt(0)->progId());
  EXPECT_TRUE(record->registry()->findItem(model::kRootLocalMachine, u"Software\\Survey Works"));
  // Both scripts are in the record, including cleanup, which has not run yet.
  EXPECT_EQ(2, record->featureScriptCount());
  // The definition does have a firewall rule, but none was created on this device, so none is
  // recorded.
  EXPECT_EQ(0, record->firewallRuleCount());
  // The key is listed twice: in the feature's own record above and in the registry tree of the
  // whole product.
  EXPECT_TRUE(installer_->getInstalledProduct()->getRegistry()->findItem(model::kRootLocalMachine,
                                                                        u"Software\\Survey Works"));
}

// A desktop target keeps its associations under the machine's classes,
// drops the users' own choices for the extension, and has a firewall; no
// device package is installed there.
TEST_F(FeatureStepsTest, SetsUpTheItemsOfAFeatureOnADesktopTarget) {
  // The derived pointer is kept so that the rules can be read after the run; services_ only knows
  // the base class. The swap has to come before buildProgram, which passes services_ to the
  // installer.
  auto firewall = std::make_shared<FirewallServices>();
  services_ = firewall;
  // Packed here as well, so that the missing file at the end of the test is due to the target
  // platform and not to a package without the entry.
  extraEntries_.push_back({"SignedCabInstallationFile", "signed cab"});
  buildProgram();
  installer_->setTargetPlatform(model::kPlatformWin32);
  prepareRun({"Program"});
  const CString choices = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
  // Two users have chosen another program for .job, so the check afterwards shows that the run
  // goes through the users and does not stop at the first.
  for (const char16_t* user : {u"S-1-5-21-1001", u"S-1-5-21-1002"}) {
    ASSERT_TRUE(services_->writeRegistryString(os::HKEY_USERS, CString(user) + u"\\" + choices + u".job\\UserChoice", 0,
                                               u"Progid", u"Other.job", false));
  }
  // The control: a choice for an extension the feature doesn't associate, which has to survive the
  // run.
  ASSERT_TRUE(services_->writeRegistryString(os::HKEY_USERS, u"S-1-5-21-1001\\" + choices + u".txt\\UserChoice", 0,
                                             u"Progid", u"Notepad.txt", false));

  RecordingListener listener;
  ASSERT_EQ(kResultSuccess, runEngine(listener));

  CString text;
  EXPECT_TRUE(services_->readRegistryString(os::HKEY_LOCAL_MACHINE, u"Software\\Classes\\.job", 0, CString(), text));
  EXPECT_EQ(CString(u"FieldSurvey.job"), text);
  EXPECT_TRUE(services_->readRegistryString(os::HKEY_LOCAL_MACHINE,
                                            u"Software\\Classes\\FieldSurvey.job\\shell\\print\\command", 0,
                                            CString(), text));
  EXPECT_EQ(CString(u"\"\\Program Files\\Survey\\bin\\survey.exe\" /p \"%1\""), text);
  // The simulated HKEY_CLASSES_ROOT is a root of its own and not the merged view that Windows
  // gives, so an association written there by mistake would be found.
  EXPECT_FALSE(services_->readRegistryString(os::HKEY_CLASSES_ROOT, u".job", 0, CString(), text));
  platform::RegistryKey key = 0;
  for (const char16_t* user : {u"S-1-5-21-1001", u"S-1-5-21-1002"}) {
    // Opens the .job key itself and not UserChoice below it: the whole key of the extension has to
    // be gone. There is no handle to close when the open fails as expected.
    EXPECT_FALSE(services_->regOpenKey(os::HKEY_USERS, CString(user) + u"\\" + choices + u".job", 0, 0, key)) << user;
  }
  EXPECT_TRUE(services_->readRegistryString(os::HKEY_USERS, u"S-1-5-21-1001\\" + choices + u".txt\\UserChoice", 0,
                                            u"Progid", text));

  // Comparing the whole list also shows that the rule was added once only.
  EXPECT_EQ((std::vector<std::string>{"Survey sync \\Program Files\\Survey\\bin\\survey.exe"}), firewall->rules);
  EXPECT_TRUE(logged("Created firewall rule Survey sync for file \\Program Files\\Survey\\bin\\survey.exe"));
  const auto record = installedRecord();
  ASSERT_TRUE(record);
  ASSERT_EQ(1, record->firewallRuleCount());
  EXPECT_EQ(CString(u"\\Program Files\\Survey\\bin\\survey.exe"), record->firewallRuleAt(0)->programPath());

  EXPECT_FALSE(services_->pathExists(installer_->getProgramDataFolder() + u"\\TarvenInstaller.cab", nullptr));
}

// A feature whose package is empty still registers the components of its
// content.
TEST_F(FeatureStepsTest, RegistersTheComponentsOfAFeature) {
  // The feature below has no fixture folder, so its package entry is supplied by hand, under the
  // "Feature/<path>" name that the harness uses for streamed folders.
  extraEntries_.push_back({"Feature/Components", ""});
  FixtureFeature components("Components");
  // The two files differ in their flags, 8 for sync.dll and 0 for survey.exe, and only the first
  // is expected to be registered.
  components.items =
      "<Content>\n<Folder Name=\"&lt;TARGETDIR&gt;\" Flags=\"0\">\n<Folder Name=\"bin\" Flags=\"0\">\n"
      "<File Name=\"sync.dll\" Flags=\"8\"/>\n<File Name=\"survey.exe\" Flags=\"0\"/>\n"
      "</Folder>\n</Folder>\n</Content>\n";
  buildPackage({components});
  prepareRun({"Components"});

  RecordingListener listener;
  ASSERT_EQ(kResultSuccess, runEngine(listener));
  std::vector<std::string> registered;
  for (std::string line : adminLines()) {
    // rfind with position 0 matches only at the start of the line, so it works as a prefix test.
    if (line.rfind("Registered ", 0) != 0) continue;
    // The loop variable is a copy, so it can be changed in place. With one kind of separator the
    // comparison doesn't depend on how the engine joined the path.
    std::replace(line.begin(), line.end(), '/', '\\');
    registered.push_back(line);
  }
  EXPECT_EQ((std::vector<std::string>{"Registered \\Program Files\\Survey\\bin\\sync.dll"}), registered);
}

// On a device of platform 0 the strict policy is relaxed while the run
// installs, and put back afterwards.
TEST_F(FeatureStepsTest, ThePolicyIsRelaxedWhileTheRunInstalls) {
  constexpr char16_t kPolicyKey[] = u"\\Security\\Policies\\Policies";
  writeTree(fixtures_.file("program"), kProgramFiles);
  buildPackage({{"Program", fixtures_.file("program")}});
  installer_->setTargetPlatform(model::kPlatformWm6);
  prepareRun({"Program"});
  // The run has to start from a known 0, so that the 1 read during the run can only come from the
  // engine, and the 0 afterwards is a value put back.
  ASSERT_TRUE(services_->writeRegistryDword(os::HKEY_LOCAL_MACHINE, kPolicyKey, 0, u"0000101A", 0));

  RecordingListener listener;
  // Starts at 7, which is neither of the expected values, so an event that never came or a read
  // that failed isn't mistaken for a result.
  uint32_t during = 7;
  // The policy can be seen in its relaxed state only from inside the run, so the listener reads it
  // when the install phase is announced. The lambda holds references to locals, which outlive the
  // run.
  listener.onEvent = [&](const std::string& event) {
    if (event == "onInstallPhase") services_->readRegistryDword(os::HKEY_LOCAL_MACHINE, kPolicyKey, 0, u"0000101A", during);
  };
  ASSERT_EQ(kResultSuccess, runEngine(listener));
  EXPECT_EQ(1u, during);
  uint32_t after = 7;
  EXPECT_TRUE(services_->readRegistryDword(os::HKEY_LOCAL_MACHINE, kPolicyKey, 0, u"0000101A", after));
  EXPECT_EQ(0u, after);
}

}  // namespace
}  // namespace zet::engine
