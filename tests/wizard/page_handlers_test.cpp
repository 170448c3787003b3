// The page handlers without their dialogs, over installers that read small
// definitions from packages made by the package tool.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "engine/installer.h"
#include "model/installed_product.h"
#include "model/installer_info.h"
#include "model/update_bulletin.h"
#include "platform/ce_platform_services.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"
#include "tests/support/respack_tool.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"
#include "wizard/destination_page.h"
#include "wizard/feature_selection_page.h"
#include "wizard/license_page.h"
#include "wizard/new_version_page.h"
#include "wizard/page_handlers.h"
#include "wizard/welcome_page.h"

namespace zet::wizard {
namespace {

using engine::Installer;

// Builds a leaf of the feature tree, with an empty SubFeatures element. The extra text goes in
// right after the LocaleId attribute, while the start tag is still open, so it can hold more
// attributes or, as needs uses it, close the tag and add child elements.
std::string feature(const std::string& name, const std::string& presel, const std::string& mode,
                    const std::string& extra = std::string()) {
  // The arguments go into the XML as they are, without escaping, so names and modes must not hold
  // quotes or markup characters.
  return "<Feature Name=\"" + name + "\" Prompt=\"" + name +
         "\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Timestamp=\"0\" Version=\"1.0\" Desc=\"\" Presel=\"" + presel +
         "\" Mode=\"" + mode + "\" LocaleId=\"0\"" + extra + "><SubFeatures/></Feature>\n";
}

// Made only to be passed as the extra text of feature. It begins with the bracket that closes the
// Feature start tag and leaves the last bracket of its own end tag off, because feature writes
// that one before SubFeatures. The component is named by its full path, so Core becomes
// Feature/Core.
std::string needs(const std::string& component) {
  return "><ComponentFeatures><ComponentFeature>Feature/" + component + "</ComponentFeature></ComponentFeatures";
}

// A definition for Windows Mobile 6 devices with the features below the root.
std::string definition(const std::string& features) {
  // The root node is itself named Feature, which is why paths in these tests begin with Feature/.
  // It is not visible, so it gives no item in the recorded tree. The program name Field Notes and
  // version 1.0 are what the later tests match in folders, backups, installed records and
  // bulletins.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n<Version>3</Version>\n"
         "<SupportedPlatforms><Platform Type=\"Wm6\"/></SupportedPlatforms>\n<Variables>\n"
         "<Variable Type=\"ProgramName\" Value=\"Field Notes\"/>\n"
         "<Variable Type=\"ProgramUuid\" Value=\"3d9a6c1e-52b4-4f0e-8a7d-1c2b3e4f5a60\"/>\n"
         "<Variable Type=\"ProgramVersion\" Value=\"1.0\"/>\n"
         "<Variable Type=\"AvailablePlatforms\" Value=\"1\"/>\n</Variables>\n<Features>\n"
         "<Feature Name=\"Feature\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Timestamp=\"0\" Version=\"\" "
         "Desc=\"\" Presel=\"Not preselected\" Mode=\"Not visible\" LocaleId=\"0\">\n<SubFeatures>\n" +
         features + "</SubFeatures>\n</Feature>\n</Features>\n</data>\n";
}

// The items of the tree in order, each with its check state as the fill
// leaves it ("Maps+").
class RecordingTree : public FeatureTreeListener {
 public:
  // A new fill replaces the list, so the items are those of the last fill and not a sum of
  // several.
  void beginFill() override { items.clear(); }
  // The parent is ignored: the list is flat, and a nested feature follows its group as if it were
  // a sibling.
  void addItem(const FeaturePtr&, const FeaturePtr& feature, bool checked) override {
    items.push_back(core::toUtf8(feature->name().c_str()) + (checked ? "+" : "-"));
  }
  void expandItem(const FeaturePtr&, bool) override {}
  void endFill() override {}
  // A feature without an item is not shown.
  void showItemCheck(const FeaturePtr& feature, bool selected) override {
    // Items are found by name without their last character, the sign: for Maps+ the first four
    // characters are compared. Each item has at least its sign, so the length never goes below
    // zero. Features of the same name under different parents would be changed together.
    const std::string name = core::toUtf8(feature->name().c_str());
    for (std::string& item : items) {
      if (item.substr(0, item.size() - 1) == name) item = name + (selected ? "+" : "-");
    }
  }
  std::vector<std::string> items;
};

// Gives each test its own simulated device and platform services, and a way to get an installer
// that has read a real package from that device. The tests then build a page handler over the
// installer and call it directly, without a window.
class PageHandlersTest : public ::testing::Test {
 protected:
  // An installer of the definition, evaluated as a new installation.
  std::unique_ptr<Installer> makeInstaller(const std::string& definitionXml,
                                           engine::InstallerOptions options = engine::InstallerOptions()) {
    // The platform facts travel inside the package, so they are set and saved to bytes before
    // packing. A test that needs another platform or installer kind changes installerInfo on the
    // finished installer.
    model::InstallerInfo info;
    info.setInstallerPlatform(model::kInstallerPlatformController);
    info.setTargetPlatforms(model::platformMask(model::kPlatformWm6));
    std::vector<uint8_t> infoBytes;
    info.save(infoBytes);
    const std::string package = test::packWithRespack(
        {{"Data", definitionXml, true}, {"InstallerInfo", std::string(infoBytes.begin(), infoBytes.end())}});
    // The helper returns a value, so it cannot use the ASSERT macros, which return without one. A
    // failed step here is reported and the helper goes on, so later failures in the same test may
    // only follow from this one.
    EXPECT_FALSE(package.empty());
    // The host path and the device path used below name the same file: the root of the device is a
    // folder on the host.
    test::writeHostFile(device_.host("package.tires"), package);
    auto installer = std::make_unique<Installer>(options, services_, services_);
    installer->setPageHandlerFactory(createPageHandler);
    int32_t error = 0;
    // The order matters: the package's info is read first, the installer is initialized from it,
    // and only then is the installed product evaluated. The error code is printed when a step
    // fails.
    EXPECT_TRUE(installer->readInstallerInfo(u"\\package.tires", error)) << error;
    EXPECT_TRUE(installer->initialize(error)) << error;
    installer->evaluateInstalledProduct(false);
    return installer;
  }

  // The name is a path below the root, so a nested node is reached with a slash, as in
  // Maps/German.
  FeaturePtr node(Installer& installer, const char16_t* name) {
    return installer.definition().findNodeByPath(CString(u"Feature/") + name);
  }

  test::TempDevice device_;
  std::shared_ptr<platform::CePlatformServices> services_ = std::make_shared<platform::CePlatformServices>();
};

TEST_F(PageHandlersTest, TheFactoryMakesEachPageHandlerByKind) {
  auto installer = makeInstaller(definition(feature("Program", "Required", "Expanded")));
  // The names are those the handlers return from getName, so a kind wired to the wrong handler
  // class shows up here.
  const std::vector<std::pair<int32_t, const char*>> kinds = {
      {engine::kPageWelcome, "Welcome page"},          {engine::kPageLicense, "License page"},
      {engine::kPageUsers, "User selection page"},     {engine::kPageDestination, "Destination page"},
      {engine::kPageDestinationWin32, "DestinationWin32 page"}, {engine::kPageFeatureSelection, "Feature selection page"}};
  for (const auto& kind : kinds) {
    auto page = createPageHandler(*installer, kind.first);
    // Stops the test before the null handler would be used in the next line.
    ASSERT_TRUE(page) << kind.first;
    EXPECT_EQ(CString(core::fromUtf8(kind.second)), page->getName());
  }
  // Kinds outside the known range, here zero and one past the last custom page, give no handler
  // instead of a default one.
  EXPECT_FALSE(createPageHandler(*installer, 0));
  EXPECT_FALSE(createPageHandler(*installer, engine::kLastCustomPage + 1));
}

// Required features are selected whether shown or not, preselected ones in
// a new installation; features needing another are linked to it.
TEST_F(PageHandlersTest, FeatureSelectionFollowsTheDefinitionsRules) {
  // Each feature stands for one rule: Core is required but hidden, Maps needs it, Extras is not
  // preselected but is needed by Tools and Reports, and Desktop is for Win32 while the package
  // targets Wm6 only.
  auto installer = makeInstaller(
      definition(feature("Core", "Required", "Not visible") + feature("Maps", "Default", "Expanded", needs("Core")) +
                 feature("Extras", "Not preselected", "Expanded") + feature("Tools", "Default", "Collapsed", needs("Extras")) +
                 feature("Reports", "Default", "Expanded", needs("Extras")) +
                 feature("Desktop", "Default", "Expanded", " Platforms=\"Win32\"")));
  FeatureSelectionPage page(*installer);
  RecordingTree tree;
  page.setListener(&tree);
  // The page is not ready until collectSelection has run, though the installer is already
  // evaluated.
  EXPECT_FALSE(page.isReady());
  page.collectSelection();
  // Core is missing because it is hidden and Desktop because of its platform. Extras is checked,
  // although not preselected, because Tools and Reports pull it in.
  EXPECT_EQ((std::vector<std::string>{"Maps+", "Extras+", "Tools+", "Reports+"}), tree.items);
  EXPECT_TRUE(installer->isFeatureSelected(node(*installer, u"Core")));
  EXPECT_TRUE(page.isReady());

  // Extras came with Tools and Reports; taking it away takes them too.
  const FeaturePtr extras = node(*installer, u"Extras");
  // The two are Tools and Reports; Extras itself is not counted.
  EXPECT_EQ(2u, page.affectedFeatures(extras, false).size());
  page.setFeatureSelected(extras, false);
  for (const char16_t* name : {u"Extras", u"Tools", u"Reports"}) {
    EXPECT_FALSE(installer->isFeatureSelected(node(*installer, name))) << core::toUtf8(name);
  }
  // Maps depends on Core and not on Extras, so it stays.
  EXPECT_TRUE(installer->isFeatureSelected(node(*installer, u"Maps")));
}

// Maps and Help, each with an English, a German and a French variant the
// user never sees, whose templates let the user add languages.
std::string languagesDefinition() {
  std::string features;
  for (const char* name : {"Maps", "Help"}) {
    features += "<Feature Name=\"" + std::string(name) +
                "\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Timestamp=\"0\" Version=\"1.0\" Desc=\"\" "
                "Presel=\"Required\" Mode=\"Expanded\" LocaleId=\"0\"><SubFeatures>\n";
    // The first entry is spelled out as a pair so that the type of the list can be deduced; the
    // others follow it. The second value is the locale id that applyLanguage is given in the test
    // below.
    for (const auto& [language, id] : {std::pair{"English", "1033"}, {"German", "1031"}, {"French", "1036"}}) {
      std::string variant = feature(language, "Not preselected", "Not visible");
      // The length 12 is that of the whole attribute with the value 0, quotes included. The search
      // always finds it, since feature writes that text into every element it makes.
      variant.replace(variant.find("LocaleId=\"0\""), 12, std::string("LocaleId=\"") + id + "\"");
      features += variant;
    }
    features += "</SubFeatures></Feature>\n";
  }
  std::string text = definition(features);
  // The templates go in just before the closing data tag, after the features they name. The
  // brackets in the patterns are escaped because they stand inside attribute values.
  text.insert(text.find("</data>"),
              "<LanguageTemplates>"
              "<LanguageTemplate feature=\"Maps\" pattern=\"&lt;TARGETDIR&gt;\\maps\\%5.lng\" ismain=\"Yes\" "
              "installMode=\"UserSelectOthers\"/>"
              "<LanguageTemplate feature=\"Help\" pattern=\"&lt;TARGETDIR&gt;\\help\\%5.lng\" ismain=\"No\" "
              "installMode=\"UserSelectOthers\"/></LanguageTemplates>\n");
  return text;
}

// The run's language is always installed: its node of the additional
// languages is not offered, and taking the group away, with the node the
// user chose before the language became the run's, keeps its variants.
TEST_F(PageHandlersTest, TheRunsLanguageIsNeitherOfferedNorTakenAway) {
  auto installer = makeInstaller(languagesDefinition());
  // German is chosen as an additional language while French is the run's language, and only then
  // becomes the run's language itself. Applying German first would not reach the state this test
  // is about.
  installer->applyLanguage(1036, u"French");
  installer->selectFeature(node(*installer, u"AdditionalLanguages/German"));
  installer->applyLanguage(1031, u"German");
  FeatureSelectionPage page(*installer);
  RecordingTree tree;
  page.setListener(&tree);
  page.collectSelection();
  // The group offers English and French but not German. The variants below Maps and Help are not
  // visible and so have no items of their own.
  EXPECT_EQ((std::vector<std::string>{"Maps+", "Help+", "AdditionalLanguages-", "English-", "French-"}), tree.items);

  page.setFeatureSelected(node(*installer, u"AdditionalLanguages"), false);
  // Taking the group away clears the German node the user chose, but the German variants of Maps
  // and Help stay, because the run's language needs them.
  for (const char16_t* name : {u"Maps/German", u"Help/German"}) {
    EXPECT_TRUE(installer->isFeatureSelected(node(*installer, name))) << core::toUtf8(name);
  }
  for (const char16_t* name : {u"Maps/French", u"Help/French", u"AdditionalLanguages/German"}) {
    EXPECT_FALSE(installer->isFeatureSelected(node(*installer, name))) << core::toUtf8(name);
  }
}

// A package that only the update server offers needs the Internet, and so
// does a group holding one; a package in hand does not.
TEST_F(PageHandlersTest, FeaturesWhosePackageOnlyTheServerOffersNeedADownload) {
  auto installer = makeInstaller(definition(feature("Maps", "Default", "Expanded", " ReqSpace=\"10\"") +
                                            feature("Help", "Default", "Expanded", " ReqSpace=\"10\"")));
  FeatureSelectionPage page(*installer);
  const FeaturePtr maps = node(*installer, u"Maps");
  const FeaturePtr help = node(*installer, u"Help");
  // With no source known yet, nothing has to be downloaded.
  EXPECT_FALSE(page.needsDownload(maps));
  installer->availablePackages().add(*maps, engine::kSourceDownload, u"http://127.0.0.1/maps.lzma", 10);
  installer->availablePackages().add(*help, engine::kSourceDownload, u"http://127.0.0.1/help.lzma", 10);
  // Help now has a download and an entry in the package; the one in hand is enough, so only Maps
  // needs the Internet. The root counts as needing it because it holds Maps.
  installer->availablePackages().add(*help, engine::kSourceResourceEntry, u"Feature/Help", 10);
  EXPECT_TRUE(page.needsDownload(maps));
  EXPECT_FALSE(page.needsDownload(help));
  EXPECT_TRUE(page.needsDownload(installer->getFeaturesRoot()));
}

// The option names Atlas, while the definition has only Program, so the page refuses to move on.
TEST_F(PageHandlersTest, AFeatureNamedForRemovalMustExist) {
  engine::InstallerOptions options;
  options.uninstallFeature = u"Atlas";
  auto installer = makeInstaller(definition(feature("Program", "Required", "Expanded")), options);
  FeatureSelectionPage page(*installer);
  EXPECT_FALSE(page.onNext());
}

TEST_F(PageHandlersTest, WelcomePageWaitsForTheBackupPathAndKeepsARemoval) {
  auto installer = makeInstaller(definition(feature("Program", "Required", "Expanded")));
  // Gives the run a selection, so that the check after chooseUninstall shows it being emptied.
  installer->selectFeature(node(*installer, u"Program"));
  WelcomePage page(*installer);
  EXPECT_EQ(WelcomeVariant::kNewInstallation, page.variant());
  installer->setRestoreFullBackup(true);
  // A restore is asked for but no path is set, so the page holds the user back. The next try has a
  // path but no file behind it and fails as well.
  EXPECT_FALSE(page.onNext());
  installer->setFullBackupPath(u"\\Backups\\full.7z");
  // Without a window the backup is checked when the page is left.
  EXPECT_FALSE(page.onNext());
  // Packs a small backup of the given program version to the path set above. The source folder
  // goes when the lambda returns; the archive stays on the device.
  auto backUp = [&](const std::string& programVersion) {
    test::TempDir source;
    test::writeHostFile(source.file("settings.xml"),
                        "<B><Option name=\"Jobs\"><ItemDesc folder-mobile=\"\\Jobs\"/></Option></B>\n");
    test::writeHostFile(source.file("info.xml"), "<info><BackupVersion>1</BackupVersion><ProgramVersion>" +
                                                     programVersion + "</ProgramVersion></info>\n");
    const std::string archive = device_.host("Backups/full.7z");
    // The old archive is removed first, because adding to it would keep its entries. Packing from
    // inside the source folder puts the files at the archive's root. The tool is tried under two
    // names, and the brackets make the redirection cover both tries.
    test::runCommand("mkdir -p " + test::shellQuote(device_.host("Backups")) + " && rm -f " + test::shellQuote(archive) +
                     " && cd " + test::shellQuote(source.path()) + " && (7z a " + test::shellQuote(archive) +
                     " . || 7zz a " + test::shellQuote(archive) + " .) > /dev/null 2>&1");
  };
  // A backup of version 2.0 is refused by the program's version 1.0, and one of the same version
  // is accepted.
  backUp("2.0");
  EXPECT_FALSE(page.onNext());
  backUp("1.0");
  EXPECT_TRUE(page.onNext());
  EXPECT_TRUE(page.canGoBack());

  // Choosing removal does more than switch the mode: it empties the selection, marks the old
  // installation for wiping, and closes the way back, which was open just before.
  page.chooseUninstall(true);
  EXPECT_EQ(engine::kModeRemoval, installer->pageSequence().runMode());
  EXPECT_TRUE(installer->selectedFeatures().empty());
  EXPECT_TRUE(installer->getWipeOldInstallation());
  EXPECT_FALSE(page.canGoBack());
  EXPECT_EQ(WelcomeVariant::kMaintenance, page.variant());
}

// Repair and change as the maintenance page offers them: a controller
// installer and an update run cannot repair; a web installer changes the
// installation only with a current bulletin.
TEST_F(PageHandlersTest, WelcomePageOffersRepairAndChangeAsTheRunAllows) {
  const std::string bulletin =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n <Installer InstallerVersion=\"5.1\"/>\n"
      " <Version Ver=\"1.0\"/>\n</Bulletin>\n";
  struct Case {
    const char* what;
    int32_t platform;
    int32_t kind;
    int32_t updateMode;
    int32_t mode;
    bool withBulletin;
    int32_t bulletinStatus;
    bool repair;
    bool change;
  };
  // The rows differ from each other in few fields, so a failure points to one condition. A
  // bulletin status of 0 stands for a current bulletin, and an update mode of 0 for an ordinary
  // run. In the last row the bulletin is current, yet change is not offered, because the repair
  // mode is already chosen.
  const Case cases[] = {
      {"a controller installer", model::kInstallerPlatformController, model::kInstallerFull, 0, engine::kModeInstalled,
       false, 0, false, true},
      {"a desktop installer", model::kInstallerPlatformPC, model::kInstallerFull, 0, engine::kModeInstalled, false, 0,
       true, true},
      {"an update run", model::kInstallerPlatformPC, model::kInstallerFull, engine::kUpdateModeFeatures,
       engine::kModeInstalled, false, 0, false, true},
      {"the removal chosen", model::kInstallerPlatformPC, model::kInstallerFull, 0, engine::kModeRemoval, false, 0,
       true, false},
      {"a web installer without bulletin", model::kInstallerPlatformPC, model::kInstallerWeb, 0,
       engine::kModeInstalled, false, 0, true, false},
      {"a web installer with a current bulletin", model::kInstallerPlatformPC, model::kInstallerWeb, 0,
       engine::kModeOlderInstallation, true, 0, true, true},
      {"a web installer with an old bulletin", model::kInstallerPlatformPC, model::kInstallerWeb, 0,
       engine::kModeInstalled, true, model::kBulletinOutdated, true, false},
      {"a web installer repairing", model::kInstallerPlatformPC, model::kInstallerWeb, 0, engine::kModeRepair, true,
       0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::InstallerOptions options;
    // The update mode has to be in the options before the installer is made, while platform and
    // kind are replaced on its info afterwards.
    options.updateMode = c.updateMode;
    auto installer = makeInstaller(definition(feature("Program", "Required", "Expanded")), options);
    installer->installerInfo().setInstallerPlatform(c.platform);
    installer->installerInfo().setInstallerKind(c.kind);
    if (c.withBulletin) {
      // Reading comes first, since it provides the bulletin whose status the next line overwrites
      // to get the state the row asks for.
      ASSERT_TRUE(installer->bulletinChecker().readBulletin(std::vector<uint8_t>(bulletin.begin(), bulletin.end())));
      installer->getBulletin()->status = static_cast<model::BulletinStatus>(c.bulletinStatus);
    }
    WelcomePage page(*installer);
    page.setRunMode(c.mode);
    EXPECT_EQ(c.repair, page.canRepair());
    EXPECT_EQ(c.change, page.canChange());
  }
}

TEST_F(PageHandlersTest, ABrokenInstallationIsRepairedOnlyWithEveryPackageAndADamagedFeature) {
  auto installer = makeInstaller(definition(feature("Program", "Required", "Expanded")));
  WelcomePage page(*installer);
  // Nothing installed: nothing is missing, every package is at hand.
  EXPECT_TRUE(installer->areInstalledPackagesAvailable());
  EXPECT_TRUE(page.canRepairBroken());
  // In this mode packages at hand are not enough: some feature must also be flagged in the
  // session. None is, so the same page now refuses the repair it offered a moment ago.
  page.setRunMode(engine::kModeRepairMissing);
  EXPECT_FALSE(installer->hasSessionFlaggedFeature());
  EXPECT_FALSE(page.canRepairBroken());
}

// A full repair installs every installed feature again: a desktop
// installer offers it only while each installed feature's package is at
// hand, which a feature this installer no longer has lacks.
TEST_F(PageHandlersTest, AFullRepairIsOfferedOnlyWithThePackageOfEveryInstalledFeature) {
  for (const bool retiredInstalled : {false, true}) {
    SCOPED_TRACE(retiredInstalled);
    auto installer = makeInstaller(definition(feature("Program", "Required", "Expanded")));
    installer->installerInfo().setInstallerPlatform(model::kInstallerPlatformPC);
    // The record carries the name and version of the definition, so that it is taken as an
    // installation of this same program.
    model::InstalledProduct record;
    record.setProgramName(u"Field Notes");
    record.setProgramVersion(core::Version::fromText(u"1.0"));
    record.setDefaultInstallerVersions();
    std::vector<const char16_t*> paths = {u"Feature/Program"};
    if (retiredInstalled) paths.push_back(u"Feature/Retired");
    for (const char16_t* path : paths) {
      auto installed = std::make_shared<model::FeatureNode>();
      // An installed feature is recorded under its full path as its name, which is how it is
      // matched with the definition's node.
      installed->setName(path);
      record.addFeature(installed);
    }
    std::vector<uint8_t> bytes;
    record.writeXml(bytes);
    // The record is written where loadInstalledProduct looks for it. The folder does not come with
    // the new device, so it is made first.
    const CString folder = installer->getProgramDataFolder();
    ASSERT_TRUE(platform::createFolderPath(*services_, folder));
    ASSERT_TRUE(platform::writeBufferToFile(*services_, bytes, platform::combinePath(folder, u"InstalledLog.xml")));
    ASSERT_TRUE(installer->loadInstalledProduct());
    // The helper evaluated the product before the record existed, so it must be done again for the
    // run mode to become that of an installed program.
    installer->evaluateInstalledProduct(false);
    WelcomePage page(*installer);
    EXPECT_EQ(engine::kModeInstalled, page.runMode());
    // Feature/Retired is in the record but not in the definition, so no package can be found for
    // it and the full repair is withdrawn.
    EXPECT_EQ(!retiredInstalled, page.canRepair());
  }
}

// Moving on without a user accepts the agreement of the run's language.
TEST_F(PageHandlersTest, LicensePageAcceptsTheAgreementOfTheLanguage) {
  auto installer = makeInstaller(test::readHostFile(test::testDataPath("definition/full.xml")));
  LicensePage page(*installer);
  installer->applyLanguage(1033, u"English");
  EXPECT_FALSE(page.isReady());
  // The page moves on although it was not ready: without a window, onNext itself accepts the
  // agreement, which is then the one with locale id 1033.
  EXPECT_TRUE(page.onNext());
  ASSERT_TRUE(installer->getEula());
  EXPECT_EQ(1033, installer->getEula()->localeId());
  page.clearAcceptance();
  EXPECT_FALSE(page.isReady());
}

TEST_F(PageHandlersTest, DestinationIsTheProgramFolderOfTheChosenStorage) {
  auto installer = makeInstaller(definition(feature("Program", "Required", "Expanded")));
  DestinationPage page(*installer, services_);
  ASSERT_TRUE(page.onNext());
  // The last folder is the ProgramName of the definition, placed below the program folder of the
  // storage the page chose by itself.
  EXPECT_EQ(CString(u"\\Program Files\\Field Notes"), installer->getTargetFolder());
}

// The new-version page offers a newer program version first, else a newer
// build of the installer itself for the platform it runs on.
TEST_F(PageHandlersTest, NewVersionPageDecidesBetweenTheFullAndTheEmptyInstaller) {
  // The mask and the installer platform match those makeInstaller writes into the package, so this
  // offer applies to the installer under test.
  const std::string fullInstaller =
      " <Version Ver=\"2.0\">\n  <FullInstaller prog-platform-mask=\"Wm6\" inst-platform=\"Controller\""
      " inst-type=\"Full\" url=\"full/notes.exe\" size=\"1000\" digest=\"AB\"/>\n </Version>\n";
  auto emptyInstaller = [](const std::string& revision, const std::string& platform) {
    return " <EmptyInstaller revision=\"" + revision + "\" platform=\"" + platform +
           "\" size=\"500\" digest=\"CD\" url=\"empty/setup.lzma\"/>\n";
  };
  struct Case {
    const char* what;
    std::string elements;
    NewVersionOffer offer;
    const char16_t* version;
  };
  // This installer's own revision is 2003150912, so 2003150913 is newer by one and the equal one
  // is not offered. In the last row both offers apply and the program version wins: the text is
  // 2.0, not the revision.
  const Case cases[] = {
      {"nothing newer", "", NewVersionOffer::kNone, u""},
      {"a newer installer build", emptyInstaller("2003150913", "Wm6"), NewVersionOffer::kEmptyInstaller,
       u"2003150913"},
      {"this installer's own build", emptyInstaller("2003150912", "Wm6"), NewVersionOffer::kNone, u""},
      {"a newer build for another platform", emptyInstaller("2003150913", "Win32"), NewVersionOffer::kNone, u""},
      {"a newer program version and build", fullInstaller + emptyInstaller("2003150999", "Wm6"),
       NewVersionOffer::kFullInstaller, u"2.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto installer = makeInstaller(definition(feature("Program", "Required", "Expanded")));
    const std::string bulletin = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n"
                                 " <Installer InstallerVersion=\"5.1\"/>\n <Version Ver=\"1.0\"/>\n" +
                                 c.elements + "</Bulletin>\n";
    ASSERT_TRUE(installer->bulletinChecker().readBulletin(std::vector<uint8_t>(bulletin.begin(), bulletin.end())));
    NewVersionPage page(*installer);
    EXPECT_EQ(c.offer, page.offer());
    EXPECT_EQ(CString(c.version), page.versionText());
    // A newer installer build is only an offer: until the user chooses otherwise, the page keeps
    // the current version.
    if (c.offer == NewVersionOffer::kEmptyInstaller) EXPECT_EQ(kChoiceKeepCurrentVersion, page.choice());
  }
}

// What the destination dialog hears from the space computation.
class RecordingSpace : public DestinationSpaceListener {
 public:
  // Called on the page's computing thread while the test waits on its own, hence the lock around
  // the list.
  void spaceUpdate(bool done, uint64_t bytes) override {
    std::lock_guard<std::mutex> lock(lock_);
    updates.emplace_back(done, bytes);
    changed_.notify_all();
  }
  // Waits until the latest update is a final one, at most 30 seconds, and returns false when time
  // runs out. An update that came before the call counts too, as the condition is checked before
  // waiting. The test for an empty list must come first, since an empty list has no last element.
  bool waitDone() {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return !updates.empty() && updates.back().first; });
  }
  // The test reads and clears this without the lock, so it may do so only after waitDone has
  // returned true and before the next computation starts.
  std::vector<std::pair<bool, uint64_t>> updates;

 private:
  std::mutex lock_;
  std::condition_variable changed_;
};

// The free space of the chosen storage, and with a wipe the bytes the
// existing installation frees as well, computed on the page's own thread.
TEST_F(PageHandlersTest, DestinationSpaceCountsWhatAWipeFrees) {
  // The profile sets the storage figures the page will see, so the expected sums below are exact.
  device_.writeProfile("[Storage]\nFreeBytes=5000000\nTotalBytes=9000000\n");
  std::filesystem::create_directories(device_.host("Program Files/Old Notes/data"));
  test::writeHostFile(device_.host("Program Files/Old Notes/a.bin"), std::string(3000, 'a'));
  test::writeHostFile(device_.host("Program Files/Old Notes/data/b.bin"), std::string(1000, 'b'));
  auto installer = makeInstaller(definition(feature("Program", "Required", "Expanded")));
  // Makes the Old Notes folder the existing installation, whose files a wipe would free.
  installer->getInstalledProduct()->setTargetFolder(u"\\Program Files\\Old Notes");
  RecordingSpace space;  // outlives the page, which may still report to it
  DestinationPage page(*installer, services_);
  page.loadStorages();
  page.selectStorage(page.chosenIndex());
  EXPECT_EQ(5000000u, page.chosenStorageFree());
  EXPECT_FALSE(page.isExtendedStorageOnType8());

  page.setSpaceListener(&space);
  page.startSpaceComputation();
  ASSERT_TRUE(space.waitDone());
  EXPECT_EQ(kSpaceComputed, page.spaceState());
  // A computation first reports an unfinished state with 0 bytes and then its result. Without a
  // wipe the result is the free space alone, and the files in Old Notes do not count.
  EXPECT_EQ((std::vector<std::pair<bool, uint64_t>>{{false, 0}, {true, 5000000}}), space.updates);
  EXPECT_EQ(0u, installer->getInstallSize());

  installer->setWipeOldInstallation(true);
  // The final update of the first run must go, or waitDone would see it and return before the
  // second run has finished.
  space.updates.clear();
  page.startSpaceComputation();
  ASSERT_TRUE(space.waitDone());
  // The sum is 5000000 free bytes plus 3000 from a.bin and 1000 from data/b.bin, so subfolders are
  // counted. The 4000 bytes alone become the installer's install size.
  EXPECT_EQ(5004000u, page.computedSpace());
  EXPECT_EQ(4000u, installer->getInstallSize());
  // A computation still running when the page goes is stopped.
  page.startSpaceComputation();
}

}  // namespace
}  // namespace zet::wizard
