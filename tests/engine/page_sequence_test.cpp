// The pages each run mode lists, the custom pages of the definition inserted
// into them, and the position the wizard's header shows.
#include "engine/page_sequence.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/text_traits.h"
#include "engine/installer.h"
#include "platform/ce_platform_services.h"
#include "tests/support/temp_device.h"

namespace zet::engine {
namespace {

using Pages = std::vector<int32_t>;

// The expected lists spell out page kinds as numbers, and their order is part of the check: page 3
// comes before 4 in a new installation but after it over an installed program.
TEST(PageSequenceLists, EachRunModeUnderItsConditions) {
  struct Case {
    const char* what;
    int32_t mode;
    PageConditions conditions;
    Pages pages;
  };
  PageConditions plain;
  PageConditions everything;
  everything.license = true;
  everything.features = true;
  everything.newer = true;
  // License and features are set here to show that a run without interaction leaves out their
  // pages, 5 and 9, all the same.
  PageConditions useConfig;
  useConfig.interactive = false;
  useConfig.license = true;
  useConfig.features = true;
  // A desktop target swaps destination page 7 for 8. Page 6, which asks for whom to install, is
  // added only while the users setting is to prompt.
  PageConditions desktopAsk = everything;
  desktopAsk.desktopTarget = true;
  desktopAsk.whichUsers = model::kPromptForUsers;
  PageConditions desktopFixed = desktopAsk;
  desktopFixed.whichUsers = model::kForCurrentUser;
  // An accepted license removes page 5 even though there is a license to show.
  PageConditions accepted = everything;
  accepted.licenseAccepted = true;
  PageConditions redistributables;
  redistributables.missingRedistributables = true;
  PageConditions newVersion;
  newVersion.newVersionUpdate = true;

  const Case cases[] = {
      {"start", kModeStart, plain, {1, 2}},
      {"start from a configuration", kModeStart, useConfig, {2}},
      {"new installation", kModeNewInstallation, plain, {1, 2, 4, 7, 11, 12}},
      {"new installation, all pages", kModeNewInstallation, everything, {1, 2, 3, 4, 5, 7, 9, 11, 12}},
      {"new installation from a configuration", kModeNewInstallation, useConfig, {2, 11, 12}},
      {"desktop, users asked", kModeNewInstallation, desktopAsk, {1, 2, 3, 4, 5, 6, 8, 9, 11, 12}},
      {"desktop, users fixed", kModeNewInstallation, desktopFixed, {1, 2, 3, 4, 5, 8, 9, 11, 12}},
      {"update", kModeUpdate, everything, {2, 4, 5, 11, 12}},
      {"update, license accepted", kModeUpdate, accepted, {2, 4, 11, 12}},
      {"maintenance", kModeMaintenance, plain, {4, 9, 11, 12}},
      {"maintenance with license", kModeMaintenance, everything, {4, 5, 9, 11, 12}},
      {"removal", kModeRemoval, everything, {4, 11, 12}},
      {"installed", kModeInstalled, everything, {1, 2, 4, 3, 5, 9, 11, 12}},
      {"installed, nothing to choose", kModeInstalled, plain, {1, 2, 4, 11, 12}},
      {"installed, redistributables missing", kModeInstalled, redistributables, {1, 2, 4, 10, 11, 12}},
      {"installed from a configuration", kModeInstalled, useConfig, {2, 11, 12}},
      {"older installation", kModeOlderInstallation, everything, {1, 2, 4, 3, 5, 7, 9, 11, 12}},
      {"older installation, desktop", kModeOlderInstallation, desktopAsk, {1, 2, 4, 3, 5, 8, 9, 11, 12}},
      {"new installer", kModeNewInstaller, everything, {3, 11, 12}},
      {"new installer, new version update", kModeNewInstaller, newVersion, {2, 11, 12}},
      {"repair", kModeRepairMissing, everything, {2, 4, 11, 12}},
      {"repair, redistributables missing", kModeRepair, redistributables, {2, 4, 10, 11, 12}},
      {"backup", kModeBackup, everything, {11, 12}},
      {"no mode", 0, everything, {}},
      {"past the modes", 12, everything, {}},
  };
  // Modes outside the known range, such as 0 and 12, give an empty list rather than a failure.
  for (const Case& c : cases) {
    EXPECT_EQ(c.pages, pagesForMode(c.mode, c.conditions)) << c.what;
  }
}


class PageSequenceTest : public ::testing::Test {
 protected:
  std::unique_ptr<Installer> makeInstaller(const InstallerOptions& options = InstallerOptions()) {
    // One services object fills both service parameters of the installer.
    auto installer = std::make_unique<Installer>(options, services_, services_);
    installer->setTargetPlatform(model::kPlatformWm6);
    return installer;
  }
  static void addFeature(Installer& installer, const CString& name) {
    auto feature = std::make_shared<model::FeatureNode>();
    feature->rename(name);
    // A feature added this way gives the user something to choose, which brings page 9 into the
    // lists.
    feature->setVisibility(model::kVisibilityExpanded);
    installer.getFeaturesRoot()->addChild(feature);
  }
  static void addLicense(Installer& installer) {
    auto english = std::make_shared<model::FeatureNode>();
    english->rename(u"English");
    // One agreement under the definition's license node is enough to bring in page 5.
    english->setLocaleId(1033);
    installer.definition().getEulaNode()->addChild(english);
  }
  // A custom page for the modes and platforms of the masks.
  static void addCustomPage(Installer& installer, const CString& name, int32_t modes,
                           int32_t platforms = model::kAllPlatformsMask) {
    auto page = std::make_shared<model::CustomPageRecord>();
    page->setName(name);
    // The mask has one bit for each mode: the tests use 1 for a new installation, 2 for removal, 4
    // for maintenance and 8 for an older installation.
    page->setSupportedModes(modes);
    page->setTargetPlatforms(platforms);
    installer.definition().addCustomPage(page);
  }
  static std::vector<CString> customPageNames(const PageSequence& sequence) {
    std::vector<CString> names;
    for (int32_t kind : sequence.pages()) {
      // Standard pages have no handler, so only the custom ones contribute a name, in list order.
      if (auto page = sequence.getPageHandler(kind)) names.push_back(page->name());
    }
    return names;
  }

  test::TempDevice device_;
  std::shared_ptr<platform::CePlatformServices> services_ = std::make_shared<platform::CePlatformServices>();
};

TEST_F(PageSequenceTest, BuildGathersTheConditionsFromTheRun) {
  auto installer = makeInstaller();
  addFeature(*installer, u"Maps");
  addLicense(*installer);
  PageSequence& sequence = installer->pageSequence();
  sequence.build(kModeNewInstallation);
  // Page 5 comes from the license and 9 from the feature; 7 is the destination page of a device
  // that is not a desktop.
  EXPECT_EQ((Pages{1, 2, 4, 5, 7, 9, 11, 12}), sequence.pages());
  EXPECT_EQ(kModeNewInstallation, sequence.runMode());

  InstallerOptions useConfig;
  // Running from a stored configuration is what makes the run non-interactive, so only 2, 11 and
  // 12 remain.
  useConfig.configMode = kConfigUse;
  auto configured = makeInstaller(useConfig);
  configured->pageSequence().build(kModeNewInstallation);
  EXPECT_EQ((Pages{2, 11, 12}), configured->pageSequence().pages());
}

// Without the users page the project's setting decides for whom the
// program is installed.
TEST_F(PageSequenceTest, DesktopTargetTakesTheUsersSetting) {
  struct Case {
    const char16_t* setting;
    Pages pages;
    bool forAnyone;
  };
  const Case cases[] = {
      {u"For Everyone", {1, 2, 4, 8, 11, 12}, true},
      {u"For Current", {1, 2, 4, 8, 11, 12}, false},
      {u"Prompt", {1, 2, 4, 6, 8, 11, 12}, true},
  };
  for (const Case& c : cases) {
    auto installer = makeInstaller();
    installer->setTargetPlatform(model::kPlatformWin32);
    installer->projectSettings().set(model::kSettingAskForWhichUsers, c.setting);
    // The platform and the setting must be in place before this call, which reads them for the
    // list and settles for whom the program is installed. While the user is still to be asked,
    // that is everyone.
    installer->pageSequence().build(kModeNewInstallation);
    EXPECT_EQ(c.pages, installer->pageSequence().pages()) << core::toUtf8(c.setting);
    EXPECT_EQ(c.forAnyone, installer->isForAnyone()) << core::toUtf8(c.setting);
  }
}

TEST_F(PageSequenceTest, RebuildKeepsThePageShownAndTheSameModeChangesNothing) {
  auto installer = makeInstaller();
  PageSequence& sequence = installer->pageSequence();
  // The removal set-up: the installation page first, then its mode.
  sequence.reset(kPageInstallation);
  // The list held only the installation page; in the new one that page is at index 1, and the
  // position moves with it.
  sequence.build(kModeRemoval);
  EXPECT_EQ((Pages{4, 11, 12}), sequence.pages());
  EXPECT_EQ(kPageInstallation, sequence.currentPageKind());

  // Conditions that changed since do not count for the same mode.
  addLicense(*installer);
  sequence.build(kModeRemoval);
  EXPECT_EQ((Pages{4, 11, 12}), sequence.pages());
  EXPECT_EQ(1u, sequence.currentIndex());

  // A page the new list lacks: back to the first.
  sequence.build(kModeBackup);
  EXPECT_EQ(kPageInstallation, sequence.currentPageKind());
  // This moves on to page 12, which the start list of 1 and 2 does not have, so the position falls
  // back to index 0.
  sequence.goNext();
  sequence.build(kModeStart);
  EXPECT_EQ(0u, sequence.currentIndex());
}

TEST_F(PageSequenceTest, ListOperations) {
  auto installer = makeInstaller();
  PageSequence& sequence = installer->pageSequence();
  sequence.build(kModeMaintenance);  // 4, 9, 11, 12
  EXPECT_FALSE(sequence.goBack());
  EXPECT_EQ(kPageFeatureSelection, sequence.nextPageKind());
  sequence.insertAfterCurrent(kPageRedistributables);
  // The page is already listed, so it is neither added a second time nor moved: it stays behind
  // the page inserted just before.
  sequence.insertAfterCurrent(kPageFeatureSelection);
  EXPECT_EQ((Pages{4, 10, 9, 11, 12}), sequence.pages());
  EXPECT_TRUE(sequence.goToPage(kPageInstallation));
  // A failed jump leaves the position where it was.
  EXPECT_FALSE(sequence.goToPage(kPageLicense));
  EXPECT_EQ(kPageInstallation, sequence.currentPageKind());
  // Taking out a page before the one shown keeps the one shown.
  sequence.removePage(kPageRedistributables);
  // The installation page moves from index 3 to 2 as page 10 goes, so the current index has to
  // move down with it.
  EXPECT_EQ(kPageInstallation, sequence.currentPageKind());
  EXPECT_TRUE(sequence.goNext());
  EXPECT_FALSE(sequence.goNext());
  // On the last page the next kind is the last page itself.
  EXPECT_EQ(kPageEndInstall, sequence.nextPageKind());
}

TEST_F(PageSequenceTest, CustomPagesFollowTheirAnchorInTheDefinitionsOrder) {
  auto installer = makeInstaller();
  addLicense(*installer);
  for (const char16_t* name : {u"First", u"Second", u"Start", u"Later", u"Away", u"Install", u"Nowhere"}) {
    addCustomPage(*installer, name, 1);
  }
  addCustomPage(*installer, u"Other device", 1, model::platformMask(model::kPlatformWin32));
  addCustomPage(*installer, u"Maintenance only", 4);
  // Each entry is an anchor in brackets, its pages separated by commas, and a semicolon. An empty
  // anchor puts pages at the front. "Nowhere" is not placed, because the welcome page already had
  // an entry; two other names are left out by platform and by mode.
  installer->definition().setCustomPagesSequence(
      u"[Welcome page]First,Other device,Maintenance only,Second;[]Start;[License page]Later;"
      u"[Feature selection page]Away;[End install page]Install;[Welcome page]Nowhere;");
  PageSequence& sequence = installer->pageSequence();
  sequence.build(kModeNewInstallation);
  // The feature selection page is not listed: its page goes before the next
  // standard page.
  EXPECT_EQ((Pages{13, 1, 2, 4, 14, 15, 5, 16, 7, 17, 11, 12, 18}), sequence.pages());
  // Kinds are given out from 13 in the order of the finished list, so "Start" gets 13 although the
  // definition names it after "First".
  EXPECT_EQ((std::vector<CString>{u"Start", u"First", u"Second", u"Later", u"Away", u"Install"}),
            customPageNames(sequence));
  EXPECT_EQ(nullptr, sequence.getPageHandler(19));
  EXPECT_EQ(nullptr, sequence.getPageHandler(kPageWelcome));

  // Kinds are numbered afresh: a maintenance list has the other page.
  sequence.build(kModeMaintenance);
  // 13 meant "Start" in the previous list and means another page now, so a custom kind must not be
  // kept across a build.
  EXPECT_EQ((Pages{4, 13, 5, 9, 11, 12}), sequence.pages());
  EXPECT_EQ((std::vector<CString>{u"Maintenance only"}), customPageNames(sequence));
}

TEST_F(PageSequenceTest, DestinationAnchorServesBothDestinationPages) {
  auto installer = makeInstaller();
  addCustomPage(*installer, u"Folder", 8);
  // The anchor is the name pageKindName() gives both destination kinds; on this platform the list
  // has kind 7, and the page follows it.
  installer->definition().setCustomPagesSequence(u"[Destination page]Folder;");
  installer->pageSequence().build(kModeOlderInstallation);
  EXPECT_EQ((Pages{1, 2, 4, 7, 13, 11, 12}), installer->pageSequence().pages());
}

TEST_F(PageSequenceTest, AnEleventhCustomPageIsDropped) {
  auto installer = makeInstaller();
  CString names;
  for (int i = 0; i < 12; ++i) {
    const CString name = CString::Formatted(u"Page%d", i);
    addCustomPage(*installer, name, 2);
    names += (i ? u"," : u"") + name;
  }
  installer->definition().setCustomPagesSequence(u"[Welcome page]" + names + u";");
  installer->pageSequence().build(kModeRemoval);
  const Pages& pages = installer->pageSequence().pages();
  // Three standard pages and ten custom ones make 13. The welcome page is at index 0 and the
  // custom pages at 1 to 10, so "Page9" has the last custom kind, while "Page10" and "Page11" are
  // dropped.
  ASSERT_EQ(13u, pages.size());
  EXPECT_EQ(kPageWelcome, pages.front());
  EXPECT_EQ(kLastCustomPage, pages[10]);
  EXPECT_EQ(CString(u"Page9"), installer->pageSequence().getPageHandler(kLastCustomPage)->name());
  EXPECT_EQ((Pages{11, 12}), Pages(pages.end() - 2, pages.end()));
}

TEST_F(PageSequenceTest, PositionText) {
  struct Case {
    int32_t mode;
    int32_t kind;
    const char16_t* text;
  };
  // The number is the index counted from zero: the license page is at index 3 of eight pages whose
  // last index is 7, hence "3/7". Maintenance shows the number without a total, and some pages
  // show nothing.
  const Case cases[] = {
      {kModeNewInstallation, kPageLicense, u"3/7"},        // 1, 2, 4, 5, 7, 9, 11, 12
      {kModeNewInstallation, kPageWelcome, u"2/7"},
      {kModeNewInstallation, kPagePrerequisites, u""},
      {kModeNewInstallation, kPageTethered, u""},
      {kModeMaintenance, kPageFeatureSelection, u"2"},
      {kModeNewInstaller, kPageInstallation, u""},
  };
  for (const Case& c : cases) {
    auto installer = makeInstaller();
    addFeature(*installer, u"Maps");
    addLicense(*installer);
    installer->pageSequence().build(c.mode);
    ASSERT_TRUE(installer->pageSequence().goToPage(c.kind));
    EXPECT_EQ(CString(c.text), installer->pageSequence().positionText()) << c.mode << " " << c.kind;
  }
}

TEST(PageKindNames, AnchorNames) {
  EXPECT_EQ(CString(), pageKindName(0));
  EXPECT_EQ(CString(u"Welcome page"), pageKindName(kPageWelcome));
  // The shared name lets one anchor serve both the device and the desktop page.
  EXPECT_EQ(pageKindName(kPageDestination), pageKindName(kPageDestinationWin32));
  EXPECT_EQ(CString(u"End install page"), pageKindName(kPageEndInstall));
  EXPECT_EQ(CString(u"Custom page"), pageKindName(kLastCustomPage));
  // Kinds just outside the range, 0 and one past the last custom page, have an empty name.
  EXPECT_EQ(CString(), pageKindName(kLastCustomPage + 1));
}

}  // namespace
}  // namespace zet::engine
