// The page handlers without their dialogs, over installers that read small
// definitions from packages made by the package tool.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "engine/installer.h"
#include "model/installer_info.h"
#include "platform/ce_platform_services.h"
#include "tests/support/respack_tool.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"
#include "wizard/destination_page.h"
#include "wizard/feature_selection_page.h"
#include "wizard/license_page.h"
#include "wizard/page_handlers.h"
#include "wizard/welcome_page.h"

namespace zet::wizard {
namespace {

using engine::Installer;

std::string feature(const std::string& name, const std::string& presel, const std::string& mode,
                    const std::string& extra = std::string()) {
  return "<Feature Name=\"" + name + "\" Prompt=\"" + name +
         "\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Timestamp=\"0\" Version=\"1.0\" Desc=\"\" Presel=\"" + presel +
         "\" Mode=\"" + mode + "\" LocaleId=\"0\"" + extra + "><SubFeatures/></Feature>\n";
}

std::string needs(const std::string& component) {
  return "><ComponentFeatures><ComponentFeature>Feature/" + component + "</ComponentFeature></ComponentFeatures";
}

// A definition for Windows Mobile 6 devices with the features below the root.
std::string definition(const std::string& features) {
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
  void beginFill() override { items.clear(); }
  void addItem(const FeaturePtr&, const FeaturePtr& feature, bool checked) override {
    items.push_back(core::toUtf8(feature->name().c_str()) + (checked ? "+" : "-"));
  }
  void expandItem(const FeaturePtr&, bool) override {}
  void endFill() override {}
  // A feature without an item is not shown.
  void showItemCheck(const FeaturePtr& feature, bool selected) override {
    const std::string name = core::toUtf8(feature->name().c_str());
    for (std::string& item : items) {
      if (item.substr(0, item.size() - 1) == name) item = name + (selected ? "+" : "-");
    }
  }
  std::vector<std::string> items;
};

class PageHandlersTest : public ::testing::Test {
 protected:
  // An installer of the definition, evaluated as a new installation.
  std::unique_ptr<Installer> makeInstaller(const std::string& definitionXml,
                                           engine::InstallerOptions options = engine::InstallerOptions()) {
    model::InstallerInfo info;
    info.setInstallerPlatform(model::kInstallerPlatformController);
    info.setTargetPlatforms(model::platformMask(model::kPlatformWm6));
    std::vector<uint8_t> infoBytes;
    info.save(infoBytes);
    const std::string package = test::packWithRespack(
        {{"Data", definitionXml, true}, {"InstallerInfo", std::string(infoBytes.begin(), infoBytes.end())}});
    EXPECT_FALSE(package.empty());
    test::writeHostFile(device_.host("package.tires"), package);
    auto installer = std::make_unique<Installer>(options, services_, services_);
    installer->setPageHandlerFactory(createPageHandler);
    int32_t error = 0;
    EXPECT_TRUE(installer->readInstallerInfo(u"\\package.tires", error)) << error;
    EXPECT_TRUE(installer->initialize(error)) << error;
    installer->evaluateInstalledProduct(false);
    return installer;
  }

  FeaturePtr node(Installer& installer, const char16_t* name) {
    return installer.definition().findNodeByPath(CString(u"Feature/") + name);
  }

  test::TempDevice device_;
  std::shared_ptr<platform::CePlatformServices> services_ = std::make_shared<platform::CePlatformServices>();
};

TEST_F(PageHandlersTest, TheFactoryMakesEachPageHandlerByKind) {
  auto installer = makeInstaller(definition(feature("Program", "Required", "Expanded")));
  const std::vector<std::pair<int32_t, const char*>> kinds = {
      {engine::kPageWelcome, "Welcome page"},          {engine::kPageLicense, "License page"},
      {engine::kPageUsers, "User selection page"},     {engine::kPageDestination, "Destination page"},
      {engine::kPageDestinationWin32, "DestinationWin32 page"}, {engine::kPageFeatureSelection, "Feature selection page"}};
  for (const auto& kind : kinds) {
    auto page = createPageHandler(*installer, kind.first);
    ASSERT_TRUE(page) << kind.first;
    EXPECT_EQ(CString(core::fromUtf8(kind.second)), page->getName());
  }
  EXPECT_FALSE(createPageHandler(*installer, 0));
  EXPECT_FALSE(createPageHandler(*installer, engine::kLastCustomPage + 1));
}

// Required features are selected whether shown or not, preselected ones in
// a new installation; features needing another are linked to it.
TEST_F(PageHandlersTest, FeatureSelectionFollowsTheDefinitionsRules) {
  auto installer = makeInstaller(
      definition(feature("Core", "Required", "Not visible") + feature("Maps", "Default", "Expanded", needs("Core")) +
                 feature("Extras", "Not preselected", "Expanded") + feature("Tools", "Default", "Collapsed", needs("Extras")) +
                 feature("Reports", "Default", "Expanded", needs("Extras")) +
                 feature("Desktop", "Default", "Expanded", " Platforms=\"Win32\"")));
  FeatureSelectionPage page(*installer);
  RecordingTree tree;
  page.setListener(&tree);
  EXPECT_FALSE(page.isReady());
  page.collectSelection();
  EXPECT_EQ((std::vector<std::string>{"Maps+", "Extras+", "Tools+", "Reports+"}), tree.items);
  EXPECT_TRUE(installer->isFeatureSelected(node(*installer, u"Core")));
  EXPECT_TRUE(page.isReady());

  // Extras came with Tools and Reports; taking it away takes them too.
  const FeaturePtr extras = node(*installer, u"Extras");
  EXPECT_EQ(2u, page.affectedFeatures(extras, false).size());
  page.setFeatureSelected(extras, false);
  for (const char16_t* name : {u"Extras", u"Tools", u"Reports"}) {
    EXPECT_FALSE(installer->isFeatureSelected(node(*installer, name))) << core::toUtf8(name);
  }
  EXPECT_TRUE(installer->isFeatureSelected(node(*installer, u"Maps")));
}

TEST_F(PageHandlersTest, AFeatureNamedForRemovalMustExist) {
  engine::InstallerOptions options;
  options.uninstallFeature = u"Atlas";
  auto installer = makeInstaller(definition(feature("Program", "Required", "Expanded")), options);
  FeatureSelectionPage page(*installer);
  EXPECT_FALSE(page.onNext());
}

TEST_F(PageHandlersTest, WelcomePageWaitsForTheBackupPathAndKeepsARemoval) {
  auto installer = makeInstaller(definition(feature("Program", "Required", "Expanded")));
  installer->selectFeature(node(*installer, u"Program"));
  WelcomePage page(*installer);
  EXPECT_EQ(WelcomeVariant::kNewInstallation, page.variant());
  installer->setRestoreFullBackup(true);
  EXPECT_FALSE(page.onNext());
  installer->setFullBackupPath(u"\\Backups\\full.7z");
  // Without a window the backup is checked when the page is left.
  EXPECT_FALSE(page.onNext());
  auto backUp = [&](const std::string& programVersion) {
    test::TempDir source;
    test::writeHostFile(source.file("settings.xml"),
                        "<B><Option name=\"Jobs\"><ItemDesc folder-mobile=\"\\Jobs\"/></Option></B>\n");
    test::writeHostFile(source.file("info.xml"), "<info><BackupVersion>1</BackupVersion><ProgramVersion>" +
                                                     programVersion + "</ProgramVersion></info>\n");
    const std::string archive = device_.host("Backups/full.7z");
    test::runCommand("mkdir -p " + test::shellQuote(device_.host("Backups")) + " && rm -f " + test::shellQuote(archive) +
                     " && cd " + test::shellQuote(source.path()) + " && (7z a " + test::shellQuote(archive) +
                     " . || 7zz a " + test::shellQuote(archive) + " .) > /dev/null 2>&1");
  };
  backUp("2.0");
  EXPECT_FALSE(page.onNext());
  backUp("1.0");
  EXPECT_TRUE(page.onNext());
  EXPECT_TRUE(page.canGoBack());

  page.chooseUninstall(true);
  EXPECT_EQ(engine::kModeRemoval, installer->pageSequence().runMode());
  EXPECT_TRUE(installer->selectedFeatures().empty());
  EXPECT_TRUE(installer->getWipeOldInstallation());
  EXPECT_FALSE(page.canGoBack());
  EXPECT_EQ(WelcomeVariant::kMaintenance, page.variant());
}

// Moving on without a user accepts the agreement of the run's language.
TEST_F(PageHandlersTest, LicensePageAcceptsTheAgreementOfTheLanguage) {
  auto installer = makeInstaller(test::readHostFile(test::testDataPath("definition/full.xml")));
  LicensePage page(*installer);
  installer->applyLanguage(1033, u"English");
  EXPECT_FALSE(page.isReady());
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
  EXPECT_EQ(CString(u"\\Program Files\\Field Notes"), installer->getTargetFolder());
}

}  // namespace
}  // namespace zet::wizard
