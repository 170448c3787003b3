/*
 * Checks the records a definition is made of: custom actions, redistributables, requirement checks
 * and banner images. The tests cover their default values and the names they derive from other
 * fields. The last one parses a requirement document on its own, where RequirementsReader takes
 * raw bytes and fills a RequirementCheck that the caller provides.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/banner_screen_element.h"
#include "model/custom_action.h"
#include "model/prerequisite_records.h"

namespace zet::model {
namespace {

// The vector holds just the characters of the text, without a terminating null.
std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(DefinitionRecords, KindsAndDefaults) {
  const CustomAction action;
  EXPECT_EQ(action.packageKind(), kPackageCustomAction);
  EXPECT_EQ(action.getActionType(), kActionRunScript);
  EXPECT_EQ(action.getInstallerType(), kActionBothInstallers);
  EXPECT_EQ(action.getStoreLocation(), kActionKeptInInstaller);
  EXPECT_EQ(action.getExecutionMask(), 15);
  EXPECT_EQ(action.getPostInstallMode(), kPostInstallNotOffered);
  EXPECT_FALSE(action.hasContent());

  const Redistributable redist;
  EXPECT_EQ(redist.packageKind(), kPackageRedistributable);
  // 48 is 32 + 16, so exactly two platform bits are set by default.
  EXPECT_EQ(redist.platforms(), 48);
  EXPECT_EQ(redist.firstEngineValue(), 1);
  EXPECT_EQ(redist.secondEngineValue(), 0);
  EXPECT_FALSE(redist.isWebInstaller());
  const RequirementCheck check;
  EXPECT_EQ(check.packageKind(), kPackageRequirementCheck);
  EXPECT_EQ(check.platforms(), 48);
}

TEST(DefinitionRecords, CustomActionNamesAreNotChecked) {
  CustomAction action;
  // Even an empty name is accepted by rename.
  EXPECT_TRUE(action.rename(u""));
  EXPECT_TRUE(action.rename(u"Register"));
  EXPECT_EQ(action.fullName(), u"Register");
}

TEST(DefinitionRecords, RedistributableNames) {
  Redistributable redist;
  redist.setName(u"vcrt");
  // The short name falls back step by step: to the name "vcrt" while nothing else is set, then to
  // the prompt, and a short name set explicitly wins over both.
  EXPECT_EQ(redist.getShortName(), u"vcrt");
  redist.setPrompt(u"Visual runtime");
  EXPECT_EQ(redist.getShortName(), u"Visual runtime");
  redist.setShortName(u"VC");
  EXPECT_EQ(redist.getShortName(), u"VC");

  EXPECT_EQ(redist.addSupersede(u"old"), 1);
  // The return value is the size of the list after the call. An empty name is not added, so the
  // count stays at 1 here and at 0 for the dependencies, which are a list of their own.
  EXPECT_EQ(redist.addSupersede(u""), 1);
  EXPECT_EQ(redist.addDependency(u""), 0);
  EXPECT_EQ(redist.addDependency(u"base"), 1);
  EXPECT_EQ(redist.getSupersede(0), u"old");
  EXPECT_EQ(redist.getDependency(0), u"base");
}

TEST(DefinitionRecords, BannerImageNames) {
  EXPECT_EQ(bannerScreenSuffix(kScreenPPC), u"_ppcV");
  EXPECT_EQ(bannerScreenSuffix(kScreenQVGA), u"_qvga");
  EXPECT_EQ(bannerScreenSuffix(kScreenIC), u"_pc");
  EXPECT_EQ(bannerScreenSuffix(kScreenPPCWide), u"_ppcH");
  // A screen number outside the known range gives an empty suffix, whether too high or negative.
  EXPECT_EQ(bannerScreenSuffix(4), u"");
  EXPECT_EQ(bannerScreenSuffix(-1), u"");

  BannerScreenElement banner;
  banner.setBaseName(u"promo");
  // A base name alone is not enough: until the format is marked as available, the screen has no
  // file name.
  EXPECT_EQ(banner.getImageFileName(kScreenQVGA, true), u"");
  banner.setFormatAvailable(kScreenQVGA, true);
  banner.setFormatAvailable(kScreenIC, true);
  banner.setBitmap(kScreenIC, true);
  // An available format counts as JPEG unless it is marked as a bitmap.
  EXPECT_EQ(banner.getImageFileName(kScreenQVGA, true), u"promo_qvga.jpeg");
  EXPECT_EQ(banner.getImageFileName(kScreenIC, true), u"promo_pc.bmp");
  // With false the name is given without its extension.
  EXPECT_EQ(banner.getImageFileName(kScreenIC, false), u"promo_pc");
  EXPECT_TRUE(banner.isJpeg(kScreenQVGA));
  EXPECT_EQ(banner.getImageFileName(7, true), u"");

  const auto copy = banner.clone();
  // Changing the original after cloning must not reach the copy, which still has the format
  // available.
  banner.setFormatAvailable(kScreenQVGA, false);
  EXPECT_EQ(copy->getImageFileName(kScreenQVGA, false), u"promo_qvga");
}

TEST(DefinitionRecords, RequirementsDocument) {
  RequirementCheck check;
  ASSERT_TRUE(RequirementsReader::parse(
      check, bytesOf("<?xml version=\"1.0\"?>\n<Requirement Name=\"ram\" FullName=\"Enough memory\" "
                     "Platforms=\"Wm6,Kq40i\">\n <Parameter>64</Parameter>\n <Parameter></Parameter>\n"
                     " <Other/>\n <Parameter>MB</Parameter>\n</Requirement>\n")));
  // The prompt comes from "FullName". The attribute "Name" is not taken over, so the record's name
  // stays empty.
  EXPECT_EQ(check.prompt(), u"Enough memory");
  EXPECT_TRUE(check.name().IsEmpty());
  // Each listed platform sets the bit at the position of its id.
  EXPECT_EQ(check.platforms(), (1 << kPlatformWm6) | (1 << kPlatformKq40i));
  // Three "Parameter" elements give two entries because the empty one is skipped. The unknown
  // element "Other" is passed over without refusing the document.
  ASSERT_EQ(check.parameterCount(), 2);
  EXPECT_EQ(check.parameterAt(0), u"64");
  EXPECT_EQ(check.parameterAt(1), u"MB");

  RequirementCheck all;
  ASSERT_TRUE(RequirementsReader::parse(all, bytesOf("<Requirement FullName=\"x\"/>\n")));
  // Without "Platforms" the mask becomes -1, all bits, and not the 48 of a record that was never
  // read.
  EXPECT_EQ(all.platforms(), -1);

  RequirementCheck refused;
  // "FullName" is required. Empty input and an element that is never closed are refused as well.
  EXPECT_FALSE(RequirementsReader::parse(refused, bytesOf("<Requirement Name=\"ram\"/>\n")));
  EXPECT_FALSE(RequirementsReader::parse(refused, {}));
  EXPECT_FALSE(RequirementsReader::parse(refused, bytesOf("<Requirement FullName=\"x\">\n")));
}

}  // namespace
}  // namespace zet::model
