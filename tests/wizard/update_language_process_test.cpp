// A language file dropped into the "update" folder beside the installer
// becomes a language of the program: a run installs it with the language
// index, and removing the program removes both, even once the update
// folder is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"
#include "tests/wizard/product_installer.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldlog.exe";

// With `keepUpdateFolder` the file is still there when the program goes;
// with `featureAlone` only the language is removed: the variant of the
// run's own language goes when it is named for removal, since only taking
// away the run's node among the additional languages (this definition has
// none) brings the language back.
void installAndRemove(bool keepUpdateFolder, bool featureAlone = false) {
  TempDevice device;
  makeStandardFolders(device);
  TempDir work;
  writeFiles(work.file("program"), {{"log.txt", "log"}});
  Product product;
  product.features = productFeature("Program") +
                     "<Feature Name=\"Languages\" Prompt=\"Languages\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" "
                     "Timestamp=\"0\" Version=\"1.0.0\" Desc=\"\" Presel=\"Required\" Mode=\"Expanded\" "
                     "LocaleId=\"0\"><SubFeatures/></Feature>\n";
  product.extra =
      "<LanguageTemplates><LanguageTemplate feature=\"Languages\" pattern=\"&lt;TARGETDIR&gt;\\lang\\%5.lng\" "
      "inigen=\"None\" ismain=\"Yes\" installMode=\"SelLanguageOnly\"/></LanguageTemplates>\n";
  product.entries = {{"Feature/Program", work.file("program")}};
  std::string message;
  ASSERT_TRUE(makeProductInstaller(product, device.host(kInstaller), message)) << message;
  writeFiles(device.host("update"), {{"en-US.lng", "[_Global]\r\n"}, {"lng.ini", "[Languages]\r\n"}});

  SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
  ASSERT_EQ(0, run.status) << run.output << run.log;
  const std::string folder = device.host("Program Files/Field Log");
  EXPECT_EQ("[_Global]\r\n", readHostFile(folder + "/lang/en-US.lng")) << run.log;
  EXPECT_TRUE(fs::exists(folder + "/lang/lng.ini")) << run.log;

  if (!keepUpdateFolder) fs::remove_all(device.host("update"));
  if (featureAlone) {
    run = runSetup(device, kInstaller, {"uninstall_feature", "Languages/English"});
  } else {
    run = runSetup(device, kInstaller, {"silent_mode", "uninstall_mode"});
  }
  EXPECT_EQ(0, run.status) << run.output << run.log;
  EXPECT_FALSE(fs::exists(folder + "/lang/en-US.lng")) << run.log;
  EXPECT_FALSE(fs::exists(folder + "/lang/lng.ini")) << run.log;
  EXPECT_EQ(featureAlone, fs::exists(folder + "/log.txt"));
}

TEST(UpdateLanguageProcess, ALanguageFromTheUpdateFolderIsInstalledAndRemovedWithTheProgram) {
  {
    SCOPED_TRACE("the update folder gone before the removal");
    installAndRemove(false);
  }
  {
    SCOPED_TRACE("the update folder still there");
    installAndRemove(true);
  }
  {
    SCOPED_TRACE("the language alone");
    installAndRemove(true, true);
  }
}

}  // namespace
}  // namespace zet::test
