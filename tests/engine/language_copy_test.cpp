// Language files installed by the engine: a language file dropped into the
// update folder is copied with the variant it became, and the language
// index "lng.ini" beside it goes along for every language but English.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/engine_harness.h"
#include "tests/engine/harness/recording_listener.h"

namespace zet::engine {
namespace {

class LanguageCopyTest : public EngineHarness {};

TEST_F(LanguageCopyTest, TheLanguageIndexGoesAlongForLanguagesOtherThanEnglish) {
  const struct {
    const char* variant;
    const char* file;
    bool index;
  } cases[] = {
      {"Languages/German", "lang/de-DE.lng", true},
      {"Languages/English", "lang/en-US.lng", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    buildPackage({FixtureFeature("Languages")}, InstallerOptions(),
                 "<LanguageTemplates><LanguageTemplate feature=\"Languages\" "
                 "pattern=\"&lt;TARGETDIR&gt;\\lang\\%5.lng\" inigen=\"None\" ismain=\"Yes\" "
                 "installMode=\"SelLanguageOnly\"/></LanguageTemplates>");
    std::filesystem::create_directories(device_.host("update"));
    test::writeHostFile(device_.host("update/de-DE.lng"), "Deutsch");
    test::writeHostFile(device_.host("update/en-US.lng"), "English");
    test::writeHostFile(device_.host("update/lng.ini"), "[Languages]\r\n");
    ASSERT_TRUE(installer_->addUpdateLanguageFile(u"\\update\\de-DE.lng"));
    ASSERT_TRUE(installer_->addUpdateLanguageFile(u"\\update\\en-US.lng"));

    prepareRun({c.variant});
    RecordingListener listener;
    EXPECT_EQ(kResultSuccess, runEngine(listener));
    const FileTree installed = installedProgram();
    EXPECT_EQ(1u, installed.count(c.file));
    EXPECT_EQ(c.index ? 1u : 0u, installed.count("lang/lng.ini")) << treeSummary(installed);
    std::filesystem::remove_all(device_.host(kInstallHostFolder));
  }
}

}  // namespace
}  // namespace zet::engine
