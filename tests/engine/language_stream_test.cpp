// Language variants whose files come in the feature's package stream: the
// language index "lng.ini" goes beside their files as it does for files
// copied from a folder, and the installed record lists it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/text_traits.h"
#include "tests/engine/engine_harness.h"
#include "tests/engine/harness/recording_listener.h"

namespace zet::engine {
namespace {

const std::string kIndex = "[Languages]\r\nde-DE=Deutsch\r\n";

class LanguageStreamTest : public EngineHarness {
 protected:
  // The program brings the index into the installation folder; the German
  // variant's package holds only its dictionary, in a folder of its own.
  void build(const FileTree& german) {
    writeTree(fixtures_.file("program"), {{"app.exe", "MZ"}, {"lng.ini", kIndex}});
    writeTree(fixtures_.file("german"), german);
    buildPackage({FixtureFeature("Program", fixtures_.file("program")), FixtureFeature("Languages"),
                  FixtureFeature("Languages/German", fixtures_.file("german"))},
                 InstallerOptions(),
                 "<LanguageTemplates><LanguageTemplate feature=\"Languages\" "
                 "pattern=\"&lt;TARGETDIR&gt;\\lang\\%5.lng\" inigen=\"None\" ismain=\"Yes\" "
                 "installMode=\"SelLanguageOnly\"/></LanguageTemplates>");
    feature("Languages/German")->setLocaleId(1031);
  }

  std::string installedLog() const {
    std::string log = core::toUtf8((installer_->getProgramDataFolder() + u"\\InstalledLog.xml").c_str());
    std::replace(log.begin(), log.end(), '\\', '/');
    return test::readHostFile(device_.host(log.substr(log.find_first_not_of('/'))));
  }

  test::TempDir fixtures_;
};

// The program's index lies in the installation folder already (it was
// installed before the language is added).
TEST_F(LanguageStreamTest, TheIndexGoesBesideTheFilesOfAVariantFromItsPackage) {
  build({{"lang/de-DE.lng", "Deutsch"}});
  writeTree(device_.host(kInstallHostFolder), {{"app.exe", "MZ"}, {"lng.ini", kIndex}});
  prepareRun({"Languages/German"});
  RecordingListener listener;
  ASSERT_EQ(kResultSuccess, runEngine(listener));
  EXPECT_EQ(treeSummary({{"app.exe", "MZ"}, {"lng.ini", kIndex}, {"lang/de-DE.lng", "Deutsch"}, {"lang/lng.ini", kIndex}}),
            treeSummary(installedProgram()));
  const std::string log = installedLog();
  const auto german = log.find("German");
  ASSERT_NE(std::string::npos, german) << log;
  EXPECT_NE(std::string::npos, log.find("lng.ini", german)) << log;
}

TEST_F(LanguageStreamTest, AnIndexThePackageBringsIsKept) {
  build({{"lang/de-DE.lng", "Deutsch"}, {"lang/lng.ini", "[Languages]\r\n"}});
  prepareRun({"Program", "Languages/German"});
  RecordingListener listener;
  ASSERT_EQ(kResultSuccess, runEngine(listener));
  EXPECT_EQ("[Languages]\r\n", installedProgram()["lang/lng.ini"]);
}

}  // namespace
}  // namespace zet::engine
