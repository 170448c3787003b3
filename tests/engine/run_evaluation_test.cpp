// The run's evaluation: the mode chosen from what is installed and the
// options, the choices a previous run saved, and older installations of the
// product found on the device.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <algorithm>
#include <functional>

#include "core/text_traits.h"
#include "model/installed_product.h"
#include "platform/file_operations.h"
#include "platform/removal_task.h"
#include "tests/engine/engine_test_support.h"

namespace zet::engine {
namespace {

using Paths = std::vector<std::string>;

class RunEvaluationTest : public InstallerRunTest {
 protected:
  // The definition every installer of these tests holds.
  void describeProduct(Installer& installer) {
    readPackage(installer, "run.xml", model::platformMask(model::kPlatformQr4Tz4));
  }
  // An old-style installation of the product with its ".unload" list.
  void placeOlderInstallation() {
    const std::u16string list = u"0\n \\Program Files\\Survey\n survey.exe\n";
    std::string bytes;
    // The list is stored as UTF-16 with the low byte first and no byte order mark, whatever the
    // byte order of the host: "S" becomes 53 00.
    for (char16_t unit : list) {
      bytes.push_back(static_cast<char>(unit & 0xFF));
      bytes.push_back(static_cast<char>(unit >> 8));
    }
    boost::filesystem::create_directories(device_.host("Windows"));
    test::writeHostFile(device_.host("Windows/Tarven Survey.unload"), bytes);
  }
};

// A feature of the installed program's record with its installed files.
struct InstalledFeature {
  // The full path from the root of all features, such as "Feature/Maps"; it becomes the name of
  // the feature in the record.
  const char16_t* path;
  // Below the installation folder.
  std::vector<const char16_t*> files;
  const char16_t* version = u"2.1.0";
};

// The cases fill this by position, so the order of the members is part of its use. The defaults
// describe the very version the definition has, and a case names only what differs.
struct InstalledRecord {
  const char16_t* programName = u"Field Survey";
  const char16_t* version = u"2.1.0";
  std::vector<InstalledFeature> features;
  const char* installerVersion = "5.1";
  // The accepted license agreement (English), when one is recorded.
  const char16_t* eulaDigest = nullptr;
  // The revision of a daily build, when one is recorded.
  const char16_t* revision = nullptr;
};

class InstalledRecordTest : public RunEvaluationTest {
 protected:
  // The same node serves both sides: put into the definition it is the agreement on offer, put
  // into a record it is the accepted one. Only the digest tells two texts apart.
  static std::shared_ptr<model::FeatureNode> englishEula(const char16_t* digest) {
    auto eula = std::make_shared<model::FeatureNode>();
    eula->setName(u"EULA_1033");
    eula->setLocaleId(1033);
    eula->setDigest(digest);
    return eula;
  }
  // "InstalledLog.xml" in the program's data folder on the device.
  void writeInstalledLog(Installer& installer, const InstalledRecord& description) {
    // The record is built from the same model classes the installer reads with and then saved as
    // XML, so the tests do not depend on the details of the format, apart from the installer
    // version below.
    model::InstalledProduct record;
    record.setProgramName(description.programName);
    record.setProgramVersion(core::Version::fromText(description.version));
    record.setDefaultInstallerVersions();
    record.setInstalledForAllUsers(true);
    record.setTargetFolder(u"\\Program Files\\Survey");
    for (const InstalledFeature& installed : description.features) {
      auto feature = std::make_shared<model::FeatureNode>();
      feature->setName(installed.path);
      feature->setVersion(installed.version);
      // The files hang below a placeholder for the installation folder. With the target folder set
      // above, "a.dat" is looked for as "\Program Files\Survey/a.dat".
      auto folder = std::make_shared<model::FolderNode>(u"<TARGETDIR>");
      for (const char16_t* file : installed.files) folder->addChild(std::make_shared<model::FileNode>(file));
      feature->addRootFolder(folder);
      record.addFeature(feature);
    }
    if (description.eulaDigest) record.setEula(englishEula(description.eulaDigest));
    if (description.revision) record.setRevisionNumber(core::Version::fromText(description.revision));
    std::vector<uint8_t> bytes;
    record.writeXml(bytes);
    std::string text(bytes.begin(), bytes.end());
    // The model writes its own default version, so another one has to be put into the finished
    // text. The 26 below is the length of the searched element: 11 + 3 + 12 characters. If the
    // default ever changes, the assertion stops here before the replacement runs with a bad
    // position.
    const std::size_t version = text.find("<Installer>5.1</Installer>");
    ASSERT_NE(std::string::npos, version);
    text.replace(version, 26, std::string("<Installer>") + description.installerVersion + "</Installer>");
    const CString folder = installer.getProgramDataFolder();
    // The folder has to be there before the file is written; the tests remove the whole data
    // folder between their cases.
    ASSERT_TRUE(platform::createFolderPath(*services_, folder));
    ASSERT_TRUE(platform::writeBufferToFile(*services_, std::vector<uint8_t>(text.begin(), text.end()),
                                            platform::combinePath(folder, u"InstalledLog.xml")));
  }
};

TEST_F(InstalledRecordTest, ModeAndSelectionFromTheInstalledProgramAndTheOptions) {
  // The test puts present.txt on the device and never gone.dat, so the first of these features is
  // intact and the second has lost a file.
  const InstalledFeature maps{u"Feature/Maps", {u"present.txt"}};
  const InstalledFeature brokenMaps{u"Feature/Maps", {u"present.txt", u"gone.dat"}};
  const InstalledFeature retired{u"Feature/Retired", {}};
  const InstalledFeature desktop{u"Feature/Desktop", {}};
  struct Case {
    const char* what;
    bool installed;
    InstalledRecord record;
    InstallerOptions options;
    int32_t mode;
    // -1 when the installed version is older than the project's, 1 when it is newer, and 0 when
    // they are equal or no installed program counts.
    int32_t installedState;
    Paths selection;
  };
  InstallerOptions plain;
  InstallerOptions features;
  features.updateMode = kUpdateModeFeatures;
  InstallerOptions backup;
  backup.createBackup = true;
  InstallerOptions makeConfig;
  makeConfig.configMode = kConfigMake;
  // The records name Maps but not Core; the evaluation adds Core because it is a hidden component
  // that goes with Maps.
  const Paths mapsAndCore = {"Feature/Core", "Feature/Maps"};
  // Missing files lead to a repair only at the same version: with 2.0 installed the mode is the
  // ordinary one for an installed program. An update of the features goes before the repair, and
  // making a configuration passes over the installed program altogether.
  const std::vector<Case> cases = {
      {"nothing installed", false, {}, plain, kModeNewInstallation, 0, {}},
      {"the same version", true, {u"Field Survey", u"2.1.0", {maps}}, plain, kModeInstalled, 0, mapsAndCore},
      {"an older version", true, {u"Field Survey", u"2.0", {maps}}, plain, kModeInstalled, -1, mapsAndCore},
      {"a newer version", true, {u"Field Survey", u"3.0", {maps}}, plain, kModeInstalled, 1, mapsAndCore},
      {"files missing", true, {u"Field Survey", u"2.1.0", {brokenMaps}}, plain, kModeRepairMissing, 0, mapsAndCore},
      {"files missing, other version", true, {u"Field Survey", u"2.0", {brokenMaps}}, plain, kModeInstalled, -1,
       mapsAndCore},
      {"an update of the features", true, {u"Field Survey", u"2.1.0", {brokenMaps}}, features, kModeUpdate, 0,
       mapsAndCore},
      {"a backup", true, {u"Field Survey", u"2.1.0", {maps}}, backup, kModeBackup, 0, mapsAndCore},
      {"making a configuration", true, {u"Field Survey", u"2.1.0", {maps}}, makeConfig, kModeNewInstallation, 0, {}},
      {"another program", true, {u"Old Survey", u"2.1.0", {maps}}, plain, kModeNewInstallation, 0, {}},
      // A feature the definition no longer has stays installed with the same
      // version, and goes with another.
      {"a retired feature, same version", true, {u"Field Survey", u"2.1.0", {maps, retired}}, plain, kModeInstalled,
       0, {"Feature/Core", "Feature/Maps", "Feature/Retired"}},
      {"a retired feature, other version", true, {u"Field Survey", u"2.0", {maps, retired}}, plain, kModeInstalled,
       -1, mapsAndCore},
      // A record named like the root of all features stands for no feature.
      {"a record of the root", true, {u"Field Survey", u"2.1.0", {maps, {u"Feature", {}}}}, plain, kModeInstalled, 0,
       mapsAndCore},
      // A feature for another platform is neither made again nor selected.
      {"a feature of another platform", true, {u"Field Survey", u"2.1.0", {maps, desktop}}, plain, kModeInstalled, 0,
       mapsAndCore},
  };
  boost::filesystem::create_directories(device_.host("Program Files/Survey"));
  // The file is shared by all cases; only the record differs from one to the next.
  test::writeHostFile(device_.host("Program Files/Survey/present.txt"), "here");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto installer = makeInstaller(c.options);
    describeProduct(*installer);
    installer->setTargetPlatform(model::kPlatformQr4Tz4);
    if (c.installed) writeInstalledLog(*installer, c.record);
    // The result is not asserted, since the first case has no record to load. The evaluation has
    // to cope with both outcomes.
    installer->loadInstalledProduct();
    installer->evaluateInstalledProduct(false);
    EXPECT_EQ(c.mode, installer->pageSequence().runMode());
    EXPECT_EQ(c.installedState, installer->getInstalledState());
    EXPECT_EQ(c.selection, pathsOf(installer->selectedFeatures()));
    EXPECT_EQ(kResultSuccess, installer->getInstallResult());
    // The device outlives the case. A record left behind would be found by the next one, which may
    // expect another record or none.
    boost::filesystem::remove_all(device_.host("ProgramData"));
  }
}

TEST_F(InstalledRecordTest, MissingFilesAreListedAndTheirFeatureFlagged) {
  auto installer = makeInstaller();
  describeProduct(*installer);
  writeInstalledLog(*installer, {u"Field Survey", u"2.1.0",
                                 {{u"Feature/Maps", {u"a.dat", u"b.dat"}}, {u"Feature/Core", {}}}});
  // Loading alone finds the missing files and takes over the target folder; no evaluation is made
  // in this test.
  ASSERT_TRUE(installer->loadInstalledProduct());
  EXPECT_EQ((std::vector<CString>{u"\\Program Files\\Survey/a.dat", u"\\Program Files\\Survey/b.dat"}),
            installer->getMissingFiles());
  const auto record = installer->getInstalledProduct();
  // The index follows the order in which the record was written: 0 is Maps, with two files gone,
  // and 1 is Core, which lists no files and so cannot miss one.
  EXPECT_TRUE(installer->hasMissingFiles(record->getFeature(0)));
  EXPECT_FALSE(installer->hasMissingFiles(record->getFeature(1)));
  // Compares pointers: the feature of the record leads to the very node of the definition, not to
  // a node of equal content.
  EXPECT_EQ(installer->definition().findNodeByPath(u"Feature/Maps"), installer->findFeatureRecord(record->getFeature(0)));
  EXPECT_EQ(CString(u"\\Program Files\\Survey"), installer->getTargetFolder());
}

// A record made by a newer installer than this one cannot be taken over.
TEST_F(InstalledRecordTest, ARecordOfANewerInstallerEndsTheRun) {
  auto installer = makeInstaller();
  describeProduct(*installer);
  writeInstalledLog(*installer, {u"Field Survey", u"2.1.0", {{u"Feature/Maps", {}}}, "5.2"});
  // Gives the sequence a known start, so that the check at the end shows the pages ahead replaced
  // by the final one.
  installer->pageSequence().reset(kPagePrerequisites);
  // The record still loads; it is the evaluation that turns it down.
  ASSERT_TRUE(installer->loadInstalledProduct());
  installer->evaluateInstalledProduct(false);
  EXPECT_EQ(kResultFailed, installer->getInstallResult());
  EXPECT_EQ((std::vector<int32_t>{kPagePrerequisites, kPageEndInstall}), installer->pageSequence().pages());
}

// An update asks for the license again only when its text changed.
TEST_F(InstalledRecordTest, AnAcceptedLicenseIsNotAskedAgain) {
  InstallerOptions update;
  update.updateMode = kUpdateModeFeatures;
  for (const char16_t* digest : {u"ab12", u"cd34"}) {
    auto installer = makeInstaller(update);
    describeProduct(*installer);
    // The agreement on offer has the digest ab12 in both rounds. The record holds ab12 in the
    // first round and cd34 in the second, so only the second stands for a changed text.
    installer->definition().getEulaNode()->addChild(englishEula(u"ab12"));
    writeInstalledLog(*installer, {u"Field Survey", u"2.1.0", {{u"Feature/Maps", {}}}, "5.1", digest});
    ASSERT_TRUE(installer->loadInstalledProduct());
    installer->evaluateInstalledProduct(false);
    // Wrapped in a CString so that the characters are compared and not the two pointers.
    const bool same = CString(digest) == u"ab12";
    EXPECT_EQ(same, installer->isEulaAlreadyAccepted());
    // The two sequences differ in page 5 alone, which is left out when the agreement is already
    // accepted.
    const std::vector<int32_t> pages =
        same ? std::vector<int32_t>{2, 4, 11, 12} : std::vector<int32_t>{2, 4, 5, 11, 12};
    EXPECT_EQ(pages, installer->pageSequence().pages());
  }
}

// Whether a repair can be made: some installed feature lost files, and
// the package of every installed feature is at hand; both are told only
// while the installed program is this project's version.
TEST_F(InstalledRecordTest, TheEvaluationTellsWhetherARepairCanBeMade) {
  const InstalledFeature brokenMaps{u"Feature/Maps", {u"gone.dat"}};
  const InstalledFeature core{u"Feature/Core", {}};
  struct Case {
    const char* what;
    const char16_t* version;
    Paths packaged;
    // What hasSessionFlaggedFeature() has to say: whether an installed feature lost files.
    bool flagged;
    // What areInstalledPackagesAvailable() has to say: whether no package of an installed feature
    // is lacking.
    bool available;
  };
  // An intact feature without its package rules out the repair just as a broken one does. In the
  // last case the Maps package is absent as well, yet the answers are "not flagged" and
  // "available", because another version is installed.
  const Case cases[] = {
      {"every package at hand", u"2.1.0", {"Feature/Maps", "Feature/Core"}, true, true},
      {"the package of a broken feature missing", u"2.1.0", {"Feature/Core"}, true, false},
      {"the package of an intact feature missing", u"2.1.0", {"Feature/Maps"}, true, false},
      {"an older version", u"2.0", {"Feature/Core"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto installer = makeInstaller();
    describeProduct(*installer);
    installer->setTargetPlatform(model::kPlatformQr4Tz4);
    for (const std::string& path : c.packaged) {
      const auto feature = installer->definition().findNodeByPath(core::fromUtf8(path));
      // The node is dereferenced in the next statement, so a path the definition does not know
      // must end the test here.
      ASSERT_TRUE(feature);
      installer->availablePackages().add(*feature, kSourceResourceEntry, feature->fullName(), 100);
    }
    writeInstalledLog(*installer, {u"Field Survey", c.version, {brokenMaps, core}});
    ASSERT_TRUE(installer->loadInstalledProduct());
    installer->evaluateInstalledProduct(false);
    EXPECT_EQ(c.flagged, installer->hasSessionFlaggedFeature());
    EXPECT_EQ(c.available, installer->areInstalledPackagesAvailable());
    boost::filesystem::remove_all(device_.host("ProgramData"));
  }
}

// A daily build whose newer revision the user declines keeps the installed
// revision: when the bulletin's current version is that revision, the run
// takes its packages from the update server.
TEST_F(InstalledRecordTest, ADeclinedRevisionKeepsTheInstalledOneThroughTheBulletin) {
  struct Case {
    const char* what;
    const char* bulletinRevision;
    bool withBulletin;
    bool online;
  };
  const Case cases[] = {
      {"the bulletin at the installed revision", "2.1.5", true, true},
      {"the bulletin at another revision", "2.1.6", true, false},
      {"an evaluation without the bulletin", "2.1.5", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto installer = makeInstaller();
    describeProduct(*installer);
    installer->setTargetPlatform(model::kPlatformQr4Tz4);
    // The settings go to the platform and not to the project; they take effect because this
    // platform is the target. Revision 2.1.7 is newer than the 2.1.5 that the record below names.
    model::ProjectSettings& daily = installer->definition().getOrCreatePlatform(model::kPlatformQr4Tz4)->settings();
    daily.set(model::kSettingDailyBuild, u"Yes");
    daily.set(model::kSettingRevisionNumber, u"2.1.7");
    // Switched off beforehand, so that a true at the end can only come from the evaluation.
    installer->setUseOnlineFeatures(false);
    // The program version equals the installed one in every case; only the revision number varies,
    // and it alone decides whether the bulletin fits.
    const std::string bulletin = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n") +
                                 " <Installer InstallerVersion=\"5.1\"/>\n <Version Ver=\"2.1.0\" RevNum=\"" +
                                 c.bulletinRevision + "\"/>\n</Bulletin>\n";
    ASSERT_TRUE(installer->bulletinChecker().readBulletin(std::vector<uint8_t>(bulletin.begin(), bulletin.end())));
    InstalledRecord record{u"Field Survey", u"2.1.0", {{u"Feature/Maps", {}}}};
    record.revision = u"2.1.5";
    writeInstalledLog(*installer, record);
    ASSERT_TRUE(installer->loadInstalledProduct());
    // In the last case the bulletin has been read and would match, but the evaluation is told not
    // to use it, so the online features stay off.
    installer->evaluateInstalledProduct(c.withBulletin);
    // Declined in all three cases. Only in the first, where 2.1.5 meets 2.1.5, are the packages
    // taken from the server.
    EXPECT_FALSE(installer->isRevisionAccepted());
    EXPECT_EQ(c.online, installer->useOnlineFeatures());
    boost::filesystem::remove_all(device_.host("ProgramData"));
  }
}

// The saved choices take the license agreement as accepted when they come
// from a configuration file, whose maker accepted it, or from a restart
// past the license page (mode 6 and on); the installed log then records it.
TEST_F(InstalledRecordTest, AConfigurationOrARestartPastTheLicenseKeepsTheAgreementAccepted) {
  struct Case {
    const char* what;
    int32_t configMode;
    int32_t savedMode;
    bool accepted;
  };
  const Case cases[] = {
      {"a configuration file", kConfigUse, kModeNewInstallation, true},
      {"a restart during a removal", kConfigNone, kModeRemoval, false},
      {"a restart during a maintenance", kConfigNone, kModeInstalled, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallerOptions options;
    options.configMode = c.configMode;
    // Saved choices count only with a configuration file or with a platform from a restart; with
    // neither, applyFeatureSettings() would leave them alone and the maintenance case could not
    // succeed.
    if (c.configMode != kConfigUse) options.rebootPlatform = model::kPlatformQr4Tz4;
    auto installer = makeInstaller(options);
    describeProduct(*installer);
    installer->definition().getEulaNode()->addChild(englishEula(u"ab12"));
    // 1033 is the locale of the only agreement in the definition, so the language and the
    // agreement fit together.
    installer->applyLanguage(1033, u"English");
    // In the restart cases the saved mode decides: a removal lies below mode 6 and proves no
    // consent, a maintenance does. For the configuration file the mode is of no account, as the
    // new installation there shows.
    installer->settings().setRebootInfo(c.savedMode, kPageInstallation);
    installer->applyFeatureSettings();
    const auto accepted = installer->getEula();
    // Stops the test on a mismatch, so that the digest is read only from an agreement that exists.
    ASSERT_EQ(c.accepted, accepted != nullptr);
    if (accepted) {
      EXPECT_EQ(CString(u"ab12"), accepted->digest());
    }
  }
}

TEST_F(InstalledRecordTest, SplitOfTheSelection) {
  struct Case {
    const char* what;
    InstalledRecord record;
    InstallerOptions options;
    // Applied after the evaluation.
    std::function<void(Installer&)> change;
    Paths install;
    Paths remove;
  };
  const InstalledFeature maps{u"Feature/Maps", {u"present.txt"}};
  // The feature itself is at 2.0 while the program is at 2.1.0, so the program counts as the same
  // version and only this feature as changed.
  const InstalledFeature oldMaps{u"Feature/Maps", {u"present.txt"}, u"2.0"};
  const InstalledFeature brokenMaps{u"Feature/Maps", {u"gone.dat"}};
  const InstalledFeature core{u"Feature/Core", {}};
  const InstalledFeature retired{u"Feature/Retired", {}};
  InstallerOptions plain;
  InstallerOptions uninstallMaps;
  // The option takes the plain name, without the path from the root that the records use.
  uninstallMaps.uninstallFeature = u"Maps";
  auto nothing = [](Installer&) {};
  auto dropMaps = [](Installer& run) { run.deselectFeatureTree(run.definition().findNodeByPath(u"Feature/Maps")); };
  // Collecting the removal of the project's own earlier package puts a task into the run; with
  // such a task the installed features are all replaced, even unchanged ones.
  auto withTask = [](Installer& run) { run.collectCabRemovalTasks(); };
  // Building the pages for the full repair also sets the run mode, and the split goes by that
  // mode.
  auto repairAll = [](Installer& run) { run.pageSequence().build(kModeRepair); };
  // A feature in both lists is replaced: its old files go and the new ones come. With Core
  // installed and Maps newly selected, only Maps is installed, since Core is unchanged. Where the
  // whole program has another version, a feature that the definition lacks is removed.
  const std::vector<Case> cases = {
      {"unchanged features stay", {u"Field Survey", u"2.1.0", {maps, core}}, plain, nothing, {}, {}},
      {"a changed feature is replaced", {u"Field Survey", u"2.1.0", {oldMaps, core}}, plain, nothing,
       {"Feature/Maps"}, {"Feature/Maps"}},
      {"tasks replace every installed feature", {u"Field Survey", u"2.1.0", {maps, core}}, plain, withTask,
       {"Feature/Core", "Feature/Maps"}, {"Feature/Core", "Feature/Maps"}},
      {"a new selection is installed", {u"Field Survey", u"2.1.0", {core}}, plain,
       [](Installer& run) { run.selectFeature(run.definition().findNodeByPath(u"Feature/Maps")); },
       {"Feature/Maps"}, {}},
      // The hidden component goes with it.
      {"a deselected feature goes", {u"Field Survey", u"2.1.0", {maps, core}}, plain, dropMaps, {},
       {"Feature/Core", "Feature/Maps"}},
      // Even a changed feature is not installed when one is to be removed.
      {"removing one feature installs nothing", {u"Field Survey", u"2.1.0", {oldMaps, core}}, uninstallMaps, nothing,
       {}, {}},
      {"another version removes what it does not know", {u"Field Survey", u"2.0", {maps, core, retired}}, plain,
       nothing, {}, {"Feature/Retired"}},
      {"a repair of missing files", {u"Field Survey", u"2.1.0", {brokenMaps, core}}, plain, nothing, {"Feature/Maps"},
       {"Feature/Maps"}},
      {"a full repair", {u"Field Survey", u"2.1.0", {maps, core}}, plain, repairAll, {"Feature/Core", "Feature/Maps"},
       {"Feature/Core", "Feature/Maps"}},
  };
  boost::filesystem::create_directories(device_.host("Program Files/Survey"));
  test::writeHostFile(device_.host("Program Files/Survey/present.txt"), "here");
  boost::filesystem::create_directories(device_.host("Windows"));
  // Gives withTask something to find, even though the list is empty. The file is there in every
  // case, but the other expectations hold only because nothing else collects it as a task.
  test::writeHostFile(device_.host("Windows/Tarven Survey.unload"), std::string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto installer = makeInstaller(c.options);
    describeProduct(*installer);
    installer->setTargetPlatform(model::kPlatformQr4Tz4);
    writeInstalledLog(*installer, c.record);
    ASSERT_TRUE(installer->loadInstalledProduct());
    installer->evaluateInstalledProduct(false);
    c.change(*installer);
    // Fresh sets for each case, so nothing carries over from the one before.
    FeatureSet install;
    FeatureSet remove;
    installer->splitSelection(install, remove);
    EXPECT_EQ(c.install, pathsOf(install));
    Paths removed;
    // The set to remove holds features of the record, whose names are already full paths, while
    // the set to install holds nodes of the definition. Sorting makes the comparison independent
    // of the order in the set.
    for (const auto& record : remove) removed.push_back(core::toUtf8(record->name().c_str()));
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(c.remove, removed);
    boost::filesystem::remove_all(device_.host("ProgramData"));
  }
}

TEST_F(RunEvaluationTest, OlderInstallationOfTheProductGivesItsRemovalAndMode7) {
  placeOlderInstallation();
  auto installer = makeInstaller();
  describeProduct(*installer);
  installer->setTargetPlatform(model::kPlatformQr4Tz4);
  installer->evaluateInstalledProduct(false);
  EXPECT_EQ(kModeOlderInstallation, installer->pageSequence().runMode());
  // No record of an installed program exists here; the older installation alone gives the state
  // -1.
  EXPECT_EQ(-1, installer->getInstalledState());
  EXPECT_EQ(-1, installer->getOlderInstallationValue());
  ASSERT_EQ(1u, installer->tasks().size());
  // The cast proves the kind of the task, and the assertion after it guards the access to its
  // files.
  auto removal = std::dynamic_pointer_cast<platform::UnloadProgramTask>(installer->taskAt(0));
  ASSERT_NE(nullptr, removal);
  // The folder line and the file line of the list, each without its leading blank, are joined into
  // one path.
  EXPECT_EQ((std::vector<CString>{u"\\Program Files\\Survey/survey.exe"}), removal->files());

  // Under the installer's own names it is no older installation of an
  // installed product; as the project's own earlier package it is found.
  EXPECT_FALSE(installer->collectOldInstallationRemovals(true));
  // The evaluation had left one task. It is gone now, so a new search replaces what an earlier one
  // found.
  EXPECT_TRUE(installer->tasks().empty());
  EXPECT_TRUE(installer->collectCabRemovalTasks());
  EXPECT_EQ(1u, installer->tasks().size());
}

TEST_F(RunEvaluationTest, NothingInstalledGivesANewInstallation) {
  struct Case {
    const char* what;
    int32_t platform;
    int32_t configMode;
    // Whether the old-style installation is put on the device before the run.
    bool older;
    int32_t mode;
  };
  const Case cases[] = {
      {"nothing on the device", model::kPlatformQr4Tz4, kConfigNone, false, kModeNewInstallation},
      {"making a configuration file", model::kPlatformQr4Tz4, kConfigMake, true, kModeNewInstallation},
      {"a desktop target has no CAB installations", model::kPlatformWin32, kConfigNone, true, kModeNewInstallation},
  };
  for (const Case& c : cases) {
    // The files stay on the device for the rest of the loop, so the case that needs an empty
    // device has to come first.
    if (c.older) placeOlderInstallation();
    InstallerOptions options;
    options.configMode = c.configMode;
    auto installer = makeInstaller(options);
    describeProduct(*installer);
    installer->setTargetPlatform(c.platform);
    installer->evaluateInstalledProduct(false);
    EXPECT_EQ(c.mode, installer->pageSequence().runMode()) << c.what;
    // The state 0 and the empty task list show that the older installation was passed over
    // altogether, not merely given another mode.
    EXPECT_EQ(0, installer->getInstalledState()) << c.what;
    EXPECT_TRUE(installer->tasks().empty()) << c.what;
  }
}

// The package cache is made anew by each evaluation, so that its folder
// follows the target chosen meanwhile (on the tethered page, say).
TEST_F(RunEvaluationTest, EachEvaluationMakesThePackageCacheForTheChosenTarget) {
  auto installer = makeInstaller();
  describeProduct(*installer);
  // An installer running on a PC while no desktop target is chosen yet: the cache folder then
  // carries the suffix for a mobile device.
  installer->installerInfo().setInstallerPlatform(model::kInstallerPlatformPC);
  installer->resetPackageCache();
  EXPECT_NE(std::string::npos, core::toUtf8(installer->packageCache().downloadFolder().c_str()).find("-forMobile"));
  installer->setTargetPlatform(model::kPlatformWin32);
  // resetPackageCache() is not called again, so the new folder can only come from the evaluation.
  // For a desktop target it is "Packages" in the program's data folder, without the suffix.
  installer->evaluateInstalledProduct(false);
  EXPECT_EQ(platform::combinePath(installer->getProgramDataFolder(), u"Packages"),
            installer->packageCache().downloadFolder());
}

TEST_F(RunEvaluationTest, PlatformSettingsOverrideTheProjectsForTheEvaluation) {
  auto installer = makeInstaller();
  describeProduct(*installer);
  // The project keeps its own program name; this value belongs to one platform and wins only
  // because that platform becomes the target.
  installer->definition().getOrCreatePlatform(model::kPlatformQr4Tz4)->settings().set(model::kSettingProgramName,
                                                                                        u"Survey Mobile");
  installer->setTargetPlatform(model::kPlatformQr4Tz4);
  installer->evaluateInstalledProduct(false);
  EXPECT_EQ(CString(u"Survey Mobile"), installer->getProgramName());
}

// A run started again with a platform on its command line (after asking
// for administrative rights) takes over the saved choices and goes on from
// the page after the one it left.
TEST_F(RunEvaluationTest, PreviousSettingsRestoreTheRun) {
  auto first = makeInstaller();
  describeProduct(*first);
  first->setTargetPlatform(model::kPlatformQr4Tz4);
  // The choices from here on are set so that their return in the second run can be told from
  // values that a new run starts with, such as not tethered and an empty target folder.
  first->setTethered(true);
  first->setForAnyone(false);
  first->setWipeOldInstallation(true);
  first->setTargetFolder(u"\\Storage Card\\Survey");
  first->setUseOnlineFeatures(false);
  first->setFullBackupRestoreFinished();
  first->setRestoreFullBackup(true);
  first->setFullBackupPath(u"\\Storage Card\\survey.7z");
  first->applyLanguage(1031, u"Deutsch");
  // Stored for all platforms; the second run asks for the value on its own platform and has to get
  // this one.
  first->definition().find(u"REGION")->setValue(model::kPlatformAll, model::kUserGeneral, u"Alps");
  first->selectFeature(first->definition().findNodeByPath(u"Feature/Maps"));
  first->pageSequence().build(kModeOlderInstallation);  // 1, 2, 4, 7, 9, 11, 12
  // The run leaves from the destination page. The page after it in this sequence is the feature
  // selection, where the second run has to go on.
  first->pageSequence().goToPage(kPageDestination);
  model::InstallerSettings saved(*services_);
  // Copies the choices out of the run into a settings object of their own, which is then saved
  // under the path where the next run looks.
  first->collectSettings(saved);
  const CString path = model::previousSettingsPath(*first);
  ASSERT_TRUE(platform::createFolderPath(*services_, first->getInstallerDataFolder()));
  ASSERT_TRUE(saved.saveToFile(path));
  // The first run is gone before the second begins, so the file is the only link between them.
  first.reset();

  // The evaluation finds the older installation again.
  placeOlderInstallation();
  InstallerOptions options;
  options.rebootAsAdmin = true;
  // The platform makes the second run heed the saved choices; without it they would be ignored, as
  // the last test shows.
  options.rebootPlatform = model::kPlatformQr4Tz4;
  auto second = makeInstaller(options);
  describeProduct(*second);
  bool corrupt = true;
  ASSERT_TRUE(second->settings().loadFromFile(model::previousSettingsPath(*second), corrupt));
  // One call both takes over the choices and evaluates the device: this test never evaluates the
  // second run itself, yet its mode and page are checked below.
  EXPECT_TRUE(second->restoreSettings());

  EXPECT_TRUE(second->isTethered());
  EXPECT_FALSE(second->isForAnyone());
  EXPECT_TRUE(second->getWipeOldInstallation());
  EXPECT_EQ(CString(u"\\Storage Card\\Survey"), second->getTargetFolder());
  EXPECT_FALSE(second->useOnlineFeatures());
  EXPECT_TRUE(second->isRestoreFullBackup());
  EXPECT_EQ(CString(u"\\Storage Card\\survey.7z"), second->getFullBackupPath());
  EXPECT_EQ(1031, second->getLanguageId());
  // The second run is never given a target platform directly; it is in place once the settings are
  // restored.
  EXPECT_EQ(model::kPlatformQr4Tz4, second->getTargetPlatform());
  // Only Maps was selected in the first run; Core went with it and comes back too.
  EXPECT_EQ((Paths{"Feature/Core", "Feature/Maps"}), pathsOf(second->selectedFeatures()));
  EXPECT_EQ(CString(u"Alps"), second->definition().find(u"REGION")->valueFor(model::kPlatformQr4Tz4, 0));
  EXPECT_EQ(kModeOlderInstallation, second->pageSequence().runMode());
  // Not the page that was left but the one after it.
  EXPECT_EQ(kPageFeatureSelection, second->pageSequence().currentPageKind());
}

TEST_F(RunEvaluationTest, WithoutConfigurationOrPlatformSavedChoicesAreIgnored) {
  auto installer = makeInstaller();
  describeProduct(*installer);
  // The choices are put straight into the settings, as if a file had been loaded, while the
  // options name neither a configuration nor a platform.
  installer->settings().setTethered(true);
  installer->settings().setTargetFolder(u"\\Elsewhere");
  installer->settings().addFeature(u"Feature/Maps");
  // Both calls return true: having nothing to take over is no failure, and the run goes on with
  // its defaults.
  EXPECT_TRUE(installer->restoreSettings());
  EXPECT_TRUE(installer->applyFeatureSettings());
  EXPECT_FALSE(installer->isTethered());
  EXPECT_TRUE(installer->getTargetFolder().IsEmpty());
  EXPECT_TRUE(installer->selectedFeatures().empty());
}

}  // namespace
}  // namespace zet::engine
