// Reading the installer's resource package, made by the package tool.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <memory>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "engine/installer.h"
#include "platform/app_identity.h"
#include "platform/ce_platform_services.h"
#include "platform/themes.h"
#include "tests/support/respack_tool.h"
#include "tests/support/temp_device.h"

namespace zet::engine {
namespace {

using test::PackedEntry;

std::string definitionFixture() { return test::readHostFile(test::testDataPath("definition/minimal.xml")); }

// Serialized by the model itself, so the entry has the form the reader expects. The controller
// platform set here is what isControllerInstaller() reports in the first test.
std::string installerInfoBytes() {
  model::InstallerInfo info;
  info.setInstallerPlatform(model::kInstallerPlatformController);
  info.setTargetPlatforms(model::platformMask(model::kPlatformWm6));
  std::vector<uint8_t> bytes;
  info.save(bytes);
  return std::string(bytes.begin(), bytes.end());
}

// The fixture's definition with another program name of the same length.
std::string renamed(std::string definition, const std::string& name) {
  const std::string original = "Field Survey";
  // Changes the first occurrence only. If the name were absent, replace would throw at the failed
  // search position, so a changed fixture cannot pass unnoticed.
  definition.replace(definition.find(original), original.size(), name);
  return definition;
}

// Each read packs the given entries, puts the package on the simulated device and reads it with a
// new installer, which stays in the fixture for the test to examine.
class InstallerInfoReaderTest : public ::testing::Test {
 protected:
  // Reads the package written to the device path.
  bool read(const std::string& relativePath, const std::vector<PackedEntry>& entries, int32_t& error) {
    const std::string package = test::packWithRespack(entries);
    // An expectation and not an assertion, because an assertion returns without a value and this
    // function returns bool.
    EXPECT_FALSE(package.empty());
    test::writeHostFile(device_.host(relativePath), package);
    // A new installer for each call keeps the definition and error state of one case out of the
    // next.
    installer_ = std::make_unique<Installer>(InstallerOptions(), services_, services_);
    error = 0;
    return installer_->readInstallerInfo(u"\\" + core::fromUtf8(relativePath), error);
  }

  test::TempDevice device_;
  std::shared_ptr<platform::CePlatformServices> services_ = std::make_shared<platform::CePlatformServices>();
  std::unique_ptr<Installer> installer_;
};

TEST_F(InstallerInfoReaderTest, ReadsDefinitionAndConfiguration) {
  int32_t error = 0;
  // The compressed definition and the uncompressed configuration are both found by entry name. The
  // merge entry has nothing after its prefix, so its content, which is not XML, is never an error
  // and no merged project results.
  ASSERT_TRUE(read("full.pkg",
                   {{"InstallerInfo", installerInfoBytes()},
                    {"Data", definitionFixture(), true},
                    {"MergeProjectData_", "ignored: no project name"},
                    {"Theme_ic", "BM-ic"}},
                   error));
  EXPECT_EQ(CString(u"Field Survey"), installer_->getProgramName());
  EXPECT_EQ(CString(u"Field Survey_2.1.0"), installer_->buildProgramVersionId());
  EXPECT_TRUE(installer_->isControllerInstaller());
  EXPECT_FALSE(installer_->isSeparatePackage());
  EXPECT_TRUE(installer_->mergedProjects().empty());
  EXPECT_EQ(CString(u"Field Survey"), installer_->savedProjectSettings().programName());
  // Its one feature is required: nothing to choose.
  EXPECT_FALSE(installer_->hasVisibleFeatures());
  auto main = installer_->getFeaturesRoot()->findChild(u"Main");
  ASSERT_TRUE(main);
  // Visibility of the choice follows the feature's current state: a selection that is no longer
  // required gives the user something to choose, and hiding the feature takes it away again.
  main->setSelection(model::kPreselectedDefault);
  EXPECT_TRUE(installer_->hasVisibleFeatures());
  main->setVisibility(model::kVisibilityHidden);
  EXPECT_FALSE(installer_->hasVisibleFeatures());
  // The theme backgrounds land in the working folder.
  CString folder = installer_->getWorkingFolder();
  // The working folder uses device separators, while the host path below needs forward slashes.
  folder.Replace(u'\\', u'/');
  // The colour scheme suffix is asked from the platform, since the file name depends on the theme
  // in use. The "ic" part comes from the entry name Theme_ic.
  const std::string background = device_.host(core::toUtf8(folder.c_str())) + "/bkgnd_Tarven_ic" +
                                 core::toUtf8(platform::colourSchemeSuffix(installer_->backgroundTheme()).c_str()) +
                                 ".bmp";
  EXPECT_EQ("BM-ic", test::readHostFile(background));
  EXPECT_EQ(installer_->getWorkingFolder(), platform::getImagesFolder());
  // The images folder is held outside the installer and would outlast this test, so it is emptied
  // for those that follow.
  platform::setImagesFolder(CString());
}

TEST_F(InstallerInfoReaderTest, StandAlonePackageTakesTheDefinitionBesideIt) {
  boost::filesystem::create_directories(device_.host("Install"));
  // Written before the package is read. The different program name proves that the definition came
  // from this file, as the package itself has no Data entry.
  test::writeHostFile(device_.host("Install/data.xml"), renamed(definitionFixture(), "Other Survey"));
  int32_t error = 0;
  ASSERT_TRUE(read("Install/SETUP.TIRES", {{"InstallerInfo", installerInfoBytes()}}, error));
  EXPECT_TRUE(installer_->isSeparatePackage());
  EXPECT_EQ(CString(u"Other Survey"), installer_->getProgramName());
}

TEST_F(InstallerInfoReaderTest, FailuresAndTheirCodes) {
  const std::string definition = definitionFixture();
  const std::string info = installerInfoBytes();
  struct Case {
    const char* name;
    std::vector<PackedEntry> entries;
    int32_t error;
  };
  // An entry that is absent and one that is present but unreadable give different codes: without
  // Data the resources cannot be located, with cut-off XML they cannot be read. Configuration has
  // a code of its own for bad content, but shares the locating error when it is missing. The
  // merged project fails because the name in its entry, "Other", is not that of its definition.
  const std::vector<Case> cases = {
      {"no definition", {{"InstallerInfo", info}}, kErrorLocatingResources},
      {"malformed definition", {{"Data", "<data><Features>"}, {"InstallerInfo", info}}, kErrorReadingResources},
      {"no configuration", {{"Data", definition}}, kErrorLocatingResources},
      {"bad configuration", {{"Data", definition}, {"InstallerInfo", "<nothing/>"}}, kErrorReadingInstallerInfo},
      {"merged project of another name",
       {{"Data", definition}, {"InstallerInfo", info}, {"MergeProjectData_Other", definition}},
       kErrorReadingResources},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t error = 0;
    EXPECT_FALSE(read("case.pkg", c.entries, error));
    EXPECT_EQ(c.error, error);
  }

  int32_t error = 0;
  // The counterpart of the last failing case: the entry name ends in the program name of the
  // definition. Its prefix is in lower case here, so the lookup ignores case.
  EXPECT_TRUE(read("merged.pkg",
                   {{"Data", definition}, {"InstallerInfo", info}, {"mergeprojectdata_Field Survey", definition}},
                   error));
  EXPECT_EQ(1u, installer_->mergedProjects().size());
  // Read directly, without the helper, which would write a package at the path first. A file that
  // is not there has its own code, apart from those for missing entries.
  Installer withoutPackage(InstallerOptions(), services_, services_);
  EXPECT_FALSE(withoutPackage.readInstallerInfo(u"\\absent.pkg", error));
  EXPECT_EQ(kErrorReadingFile, error);
}

// A stored definition with one changed byte still decodes and parses; its
// checksum alone tells that the package is damaged, and it is not used.
TEST_F(InstallerInfoReaderTest, DamagedDefinitionIsRefused) {
  // The definition is packed without the compression flag, so its text can be found in the package
  // bytes and changed in place.
  std::string package = test::packWithRespack({{"Data", definitionFixture()}, {"InstallerInfo", installerInfoBytes()}});
  const std::size_t name = package.find("Field Survey");
  // Ends the test if the text is not found, since the position is used as an index next. The
  // change turns the name into "Yield Survey", which keeps the length and leaves the XML well
  // formed.
  ASSERT_NE(std::string::npos, name);
  package[name] = 'Y';
  test::writeHostFile(device_.host("damaged.pkg"), package);
  Installer installer(InstallerOptions(), services_, services_);
  int32_t error = 0;
  EXPECT_FALSE(installer.readInstallerInfo(u"\\damaged.pkg", error));
  // The checksum code, and not the one for unreadable resources, shows that the damage was noticed
  // by the check and not by the parser.
  EXPECT_EQ(kErrorCrc, error);
}

}  // namespace
}  // namespace zet::engine
