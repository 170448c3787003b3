// The shortcuts of removed features: gone at once on a device, kept on a
// desktop target while the feature comes back, and then either left as
// they are or replaced by the new installation's.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "engine/shortcut_removal_set.h"
#include "model/platform_id.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

class ShortcutRemovalSetTest : public InstallerRunTest {
 protected:
  void SetUp() override {
    boost::filesystem::create_directories(device_.host("Windows/Start Menu/Programs"));
    installer_ = makeInstaller();
    addFeature(*installer_, u"Program");
    addFeature(*installer_, u"Maps");
    // Both features are installed; the run keeps Program and removes Maps.
    for (const char16_t* path : {u"Feature/Program", u"Feature/Maps"}) {
      auto record = std::make_shared<model::FeatureNode>();
      record->rename(path);
      installer_->getInstalledProduct()->addFeature(record);
    }
    installer_->pairInstalledFeatures();
    installer_->deselectFeatureTree(installer_->definition().findNodeByPath(u"Feature/Maps"));
  }
  std::shared_ptr<model::FeatureNode> record(const char16_t* path) const {
    return installer_->getInstalledProduct()->findFeature(path);
  }
  // A link of the feature in the programs menu, made as an installation makes it.
  model::Shortcut placeLink(const CString& name, const CString& target) {
    model::Shortcut shortcut;
    shortcut.setName(name);
    shortcut.setLinkPosition(model::kLinkMenuPrograms);
    shortcut.setTarget(target);
    EXPECT_TRUE(services_->createShortcuts(shortcut, true, target));
    return shortcut;
  }
  bool linkExists(const std::string& name) const {
    return boost::filesystem::exists(device_.host("Windows/Start Menu/Programs/" + name + ".lnk"));
  }

  std::unique_ptr<Installer> installer_;
};

TEST_F(ShortcutRemovalSetTest, ADesktopTargetKeepsTheShortcutsOfFeaturesThatComeBack) {
  installer_->setTargetPlatform(model::kPlatformWin32);
  ShortcutRemovalSet set(*installer_, services_);
  const auto program = record(u"Feature/Program");
  const model::Shortcut same = placeLink(u"Survey", u"\\survey.exe");
  const model::Shortcut renamed = placeLink(u"Sync", u"\\sync.exe");
  const model::Shortcut dropped = placeLink(u"Help", u"\\help.exe");
  const model::Shortcut maps = placeLink(u"Maps", u"\\maps.exe");
  for (const model::Shortcut* shortcut : {&same, &renamed, &dropped}) set.add(program, *shortcut);
  set.add(record(u"Feature/Maps"), maps);
  EXPECT_TRUE(linkExists("Survey"));
  EXPECT_FALSE(linkExists("Maps"));

  // The new installation makes "Survey" again under its name and the
  // shortcut of "\sync.exe" under another: the first stays as it is.
  EXPECT_FALSE(set.onShortcutCreated(ShortcutRemovalSet::keyOf(*program, same), u"Survey"));
  EXPECT_TRUE(linkExists("Survey"));
  EXPECT_TRUE(set.onShortcutCreated(ShortcutRemovalSet::keyOf(*program, renamed), u"Synchronise"));
  EXPECT_FALSE(linkExists("Sync"));
  // Once made, a key is no longer kept; one never kept is always made.
  EXPECT_TRUE(set.onShortcutCreated(ShortcutRemovalSet::keyOf(*program, same), u"Survey"));
  EXPECT_TRUE(linkExists("Help"));
  set.removeAll();
  EXPECT_FALSE(linkExists("Help"));
  EXPECT_TRUE(linkExists("Survey"));
}

TEST_F(ShortcutRemovalSetTest, ADeviceRemovesShortcutsAtOnce) {
  installer_->setTargetPlatform(model::kPlatformWm6);
  ASSERT_TRUE(services_->writeRegistryString(os::HKEY_LOCAL_MACHINE, u"Security\\Shell\\StartInfo\\Start\\Survey.lnk",
                                             0, u"Icon", u"\\survey.exe", false));
  ShortcutRemovalSet set(*installer_, services_);
  const auto program = record(u"Feature/Program");
  const model::Shortcut survey = placeLink(u"Survey", u"\\survey.exe");
  set.add(program, survey);
  EXPECT_FALSE(linkExists("Survey"));
  CString icon;
  EXPECT_FALSE(services_->readRegistryString(os::HKEY_LOCAL_MACHINE, u"Security\\Shell\\StartInfo\\Start\\Survey.lnk",
                                             0, u"Icon", icon));
  EXPECT_TRUE(set.onShortcutCreated(ShortcutRemovalSet::keyOf(*program, survey), u"Survey"));
}

}  // namespace
}  // namespace zet::engine
