// The installer's queries that scripts and pages lean on: path macros for
// either side, the space the run needs, the newest revision and the
// actions scripts queued.
#include <gtest/gtest.h>

#include "engine/installation_target.h"
#include "model/platform_id.h"
#include "tests/engine/engine_test_support.h"

namespace zet::engine {
namespace {

using InstallerQueriesTest = InstallerRunTest;

TEST_F(InstallerQueriesTest, PathMacrosForEitherSide) {
  auto installer = makeInstaller();
  installer->setTargetFolder(u"\\Program Files\\App");
  CString expanded;
  ASSERT_TRUE(installer->expandPathMacros(u"<TARGETDIR>\\data", expanded));
  EXPECT_EQ(CString(u"\\Program Files\\App\\data"), expanded);
  EXPECT_EQ(CString(u"\\Windows\\msiexec.exe"), installer->expandMacrosForSide(u"<WINDOWS>\\msiexec.exe", true));
  EXPECT_EQ(CString(u"\\Windows\\msiexec.exe"), installer->expandMacrosForSide(u"<WINDOWS>\\msiexec.exe", false));
  // A macro the device does not know gives the empty text, never half a path.
  EXPECT_TRUE(installer->expandMacrosForSide(u"<NO_SUCH_MACRO>\\x", false).IsEmpty());
  EXPECT_FALSE(installer->expandPathMacros(u"<NO_SUCH_MACRO>\\x", expanded));
  EXPECT_TRUE(installer->expandPath(u"<NO_SUCH_MACRO>\\x").IsEmpty());
  EXPECT_EQ(CString(u"\\Program Files\\App\\x"), installer->expandPath(u"<TARGETDIR>\\x"));
}

// The top folders of a package's content are placed by the installer's path
// resolution: "<TARGETDIR>" at the installation folder, another macro for
// the device only when it also expands on the platform the installer runs
// on, which for an installer that is no controller installer is the desktop.
TEST_F(InstallerQueriesTest, TopFoldersOfAPackageFollowTheInstallersPathResolution) {
  auto installer = makeInstaller();
  installer->setTargetFolder(u"\\Program Files\\App");
  auto data = std::make_shared<model::InstallerVariable>();
  data->setName(u"DATA");
  data->setValue(model::kPlatformWm6, 0, u"<MYDOCUMENTS>Data");
  data->setValue(model::kPlatformWin32, 0, u"<NOWHERE>Data");
  installer->definition().append(data);
  InstallationTarget target(*installer, u"\\Storage Card\\App");
  CString folder;
  EXPECT_TRUE(target.expandTopFolder(u"<TARGETDIR>", folder));
  EXPECT_EQ(CString(u"\\Storage Card\\App"), folder);
  EXPECT_TRUE(target.expandTopFolder(u"<WINDOWS>", folder));
  EXPECT_EQ(CString(u"\\Windows\\"), folder);
  EXPECT_FALSE(target.expandTopFolder(u"<DATA>", folder));
  installer->installerInfo().setInstallerPlatform(model::kInstallerPlatformController);
  EXPECT_TRUE(target.expandTopFolder(u"<DATA>", folder));
  EXPECT_EQ(CString(u"\\My Documents\\Data"), folder);
}

TEST_F(InstallerQueriesTest, RequiredSpaceOfTheSelection) {
  auto installer = makeInstaller();
  auto maps = addFeature(*installer, u"Maps");
  maps->setRequiredSpace(3000);
  auto fonts = addFeature(*installer, u"Fonts");
  fonts->setRequiredSpace(500);
  addFeature(*installer, u"Unselected")->setRequiredSpace(7000);
  installer->selectFeature(maps);
  installer->selectFeature(fonts);
  EXPECT_EQ(3500u, installer->computeRequiredSpace(false));
  // Nothing installed: nothing freed.
  EXPECT_EQ(3500u, installer->computeRequiredSpace(true));
  // A package only the update server offers waits on the device until it is installed.
  maps->setCompressedSize(1200);
  installer->availablePackages().add(*maps, kSourceDownload, u"http://127.0.0.1/maps.lzma", 1200);
  EXPECT_EQ(4700u, installer->computeRequiredSpace(true));
  installer->availablePackages().add(*maps, kSourceResourceEntry, u"Feature/Maps", 2000);
  EXPECT_EQ(3500u, installer->computeRequiredSpace(true));
}

TEST_F(InstallerQueriesTest, NewestVersion) {
  auto installer = makeInstaller();
  installer->projectSettings().setRevisionNumber(core::Version::fromText(u"2.1"));
  installer->getInstalledProduct()->setRevisionNumber(core::Version::fromText(u"2.3"));
  EXPECT_EQ(CString(u"2.3"), installer->getNewestVersion(false).toString());
  installer->getInstalledProduct()->setRevisionNumber(core::Version::fromText(u"1.0"));
  EXPECT_EQ(CString(u"2.1"), installer->getNewestVersion(true).toString());
}

// Removals that scripts queued for other installed products become tasks,
// one per action, in the order of the products and of their actions.
TEST_F(InstallerQueriesTest, QueuedActionsBecomeTasks) {
  auto installer = makeInstaller();
  model::InstalledProductList& products = installer->getInstalledProductList();
  const int first = products.load(u"First");
  const int second = products.load(u"Second");
  products.addAction(second, 1, u"Maps");
  products.addAction(first, 1, u"Roads");
  products.addAction(first, 1, u"Fonts");
  installer->queueInstalledProductActions();
  EXPECT_EQ(3u, installer->tasks().size());
}

}  // namespace
}  // namespace zet::engine
