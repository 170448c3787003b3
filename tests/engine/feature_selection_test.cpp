// The installer's selection of features: component features come along,
// hidden components go with the feature that needed them, and features for
// other platforms leave the tree and the selection.
#include <gtest/gtest.h>

#include "tests/engine/engine_test_support.h"

namespace zet::engine {
namespace {

using Paths = std::vector<std::string>;

class FeatureSelectionTest : public InstallerRunTest {
 protected:
  // Feature: Maps (needs Core and Fonts), Navigation (needs Fonts), Core,
  // Fonts (hidden), Desktop (Win32 only) with Viewer, Group (hidden) with
  // Handheld (WM6 only).
  FeatureSelectionTest() : installer_(makeInstaller()) {
    maps_ = addFeature(*installer_, u"Maps");
    maps_->addComponentFeature(u"Feature/Core");
    maps_->addComponentFeature(u"Feature/Fonts");
    maps_->addComponentFeature(u"Feature/Missing");
    navigation_ = addFeature(*installer_, u"Navigation");
    navigation_->addComponentFeature(u"Feature/Fonts");
    core_ = addFeature(*installer_, u"Core");
    fonts_ = addFeature(*installer_, u"Fonts");
    fonts_->setVisibility(model::kVisibilityHidden);
    desktop_ = addFeature(*installer_, u"Desktop");
    desktop_->setPlatforms(model::platformMask(model::kPlatformWin32));
    viewer_ = addFeature(*installer_, u"Viewer", desktop_);
    group_ = addFeature(*installer_, u"Group");
    group_->setVisibility(model::kVisibilityHidden);
    handheld_ = addFeature(*installer_, u"Handheld", group_);
    handheld_->setPlatforms(model::platformMask(model::kPlatformWm6));
  }

  Paths selected() const { return pathsOf(installer_->selectedFeatures()); }

  std::unique_ptr<Installer> installer_;
  std::shared_ptr<model::FeatureNode> maps_, navigation_, core_, fonts_, desktop_, viewer_, group_, handheld_;
};

TEST_F(FeatureSelectionTest, SelectingBringsTheComponents) {
  installer_->selectFeature(maps_);
  installer_->selectFeature(maps_);
  EXPECT_EQ((Paths{"Feature/Core", "Feature/Fonts", "Feature/Maps"}), selected());
  EXPECT_TRUE(installer_->isFeatureSelected(fonts_));
  EXPECT_FALSE(installer_->isFeatureSelected(navigation_));
}

TEST_F(FeatureSelectionTest, DeselectingTakesHiddenComponentsUnlessStillNeeded) {
  installer_->selectFeature(maps_);
  installer_->deselectFeatureTree(maps_);
  // The hidden component goes; the visible one is the user's to keep.
  EXPECT_EQ((Paths{"Feature/Core"}), selected());

  installer_->selectFeature(maps_);
  installer_->selectFeature(navigation_);
  installer_->deselectFeatureTree(maps_);
  EXPECT_EQ((Paths{"Feature/Core", "Feature/Fonts", "Feature/Navigation"}), selected());
  installer_->deselectFeatureTree(core_);
  installer_->deselectFeatureTree(core_);
  EXPECT_EQ((Paths{"Feature/Fonts", "Feature/Navigation"}), selected());
}

TEST_F(FeatureSelectionTest, Availability) {
  EXPECT_TRUE(installer_->isFeatureAvailable(maps_));
  EXPECT_FALSE(installer_->isFeatureAvailable(fonts_));
  // Directly below the root a platform-specific feature is judged by itself,
  // deeper by its parent.
  EXPECT_TRUE(installer_->isFeatureAvailable(desktop_));
  desktop_->setVisibility(model::kVisibilityHidden);
  EXPECT_FALSE(installer_->isFeatureAvailable(desktop_));
  EXPECT_FALSE(installer_->isFeatureAvailable(handheld_));
  handheld_->setVisibility(model::kVisibilityHidden);
  group_->setVisibility(model::kVisibilityExpanded);
  EXPECT_TRUE(installer_->isFeatureAvailable(handheld_));
}

TEST_F(FeatureSelectionTest, FeaturesOfOtherPlatformsLeaveTreeAndSelection) {
  installer_->setTargetPlatform(model::kPlatformWm6);
  installer_->selectFeature(viewer_);
  installer_->selectFeature(handheld_);
  installer_->selectFeature(core_);
  installer_->restrictFeaturesToPlatform();

  EXPECT_EQ(nullptr, installer_->getFeaturesRoot()->findChild(u"Desktop"));
  EXPECT_EQ(handheld_, group_->findChild(u"Handheld"));
  ASSERT_EQ(1u, installer_->removedFeatures().size());
  EXPECT_EQ(installer_->getFeaturesRoot(), installer_->removedFeatures().at(desktop_));
  EXPECT_EQ((Paths{"Feature/Core", "Feature/Group/Handheld"}), selected());

  // Nothing puts a removed feature back into the selection.
  installer_->selectFeature(viewer_);
  EXPECT_FALSE(installer_->isFeatureSelected(viewer_));
  installer_->setWipeAndClearSelection(true);
  EXPECT_TRUE(selected().empty());
  EXPECT_TRUE(installer_->getWipeOldInstallation());
}

TEST_F(FeatureSelectionTest, FeaturePaths) {
  EXPECT_EQ(maps_, installer_->findOrCreateFeaturePath(u"Feature/maps"));
  auto made = installer_->findOrCreateFeaturePath(u"Feature/Maps/Europe/Alps");
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(CString(u"Feature/Maps/Europe/Alps"), made->fullName());
  EXPECT_EQ(made, installer_->findOrCreateFeaturePath(u"Feature/Maps/Europe/Alps"));
  // The root of all features is never what a path names.
  EXPECT_EQ(nullptr, installer_->findOrCreateFeaturePath(u"Feature"));
  EXPECT_EQ(nullptr, installer_->findOrCreateFeaturePath(u""));
  EXPECT_EQ(nullptr, installer_->findOrCreateFeaturePath(u"Feature//Empty"));
}

}  // namespace
}  // namespace zet::engine
