// The update-check course of start-up against a bulletin served on
// 127.0.0.1, over a program the engine installed on the simulated device:
// the exit code's bits and "update_info.xml" for the field application.
#include <gtest/gtest.h>

#include <string>

#include "core/text_traits.h"
#include "tests/engine/engine_harness.h"
#include "tests/support/http_test_server.h"
#include "wizard/installer_app.h"

namespace zet::wizard {
namespace {

using engine::EngineHarness;
using engine::FixtureFeature;

// The current version offers the program in that version; `installerVersion`
// adds the version after it with a full installer for this controller and
// the installed language.
// `featureName` is how the bulletin names the program's feature.
std::string bulletinFor(const std::string& programVersion, const std::string& installerVersion = std::string(),
                        const std::string& featureName = "Program") {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n <Installer InstallerVersion=\"5.1\"/>\n"
      " <Version Ver=\"" + programVersion + "\" RevNum=\"" + programVersion + ".1\">\n"
      "  <Feature Name=\"" + featureName + "\" Prompt=\"Program\" ReqSpace=\"5000\" compressed-size=\"100\""
      " url=\"pkg/program.lzma\" Digest=\"\" Timestamp=\"0\" Version=\"" + programVersion + "\" Desc=\"\"/>\n"
      " </Version>\n";
  if (!installerVersion.empty()) {
    xml += " <Version Ver=\"" + installerVersion + "\">\n"
           "  <FullInstaller prog-platform-mask=\"Qr4Tz4\" inst-platform=\"Controller\" inst-type=\"Full\""
           " url=\"full/survey.exe\" size=\"1000\"/>\n"
           "  <Feature Name=\"English\" LocaleId=\"1033\" url=\"pkg/en.lzma\" Digest=\"EN01\" Version=\"" +
           installerVersion + "\"/>\n </Version>\n";
  }
  return xml + "</Bulletin>\n";
}

class UpdateCheckTest : public EngineHarness {
 protected:
  // The program installed from the package the update check then reads.
  void installProgram() {
    const std::string folder = work_.file("program");
    engine::writeTree(folder, {{"Survey.exe", "program"}});
    buildPackage({FixtureFeature("Program", folder)});
    prepareRun({"Program"});
    installer_->applyLanguage(1033, u"English");
    engine::RecordingListener listener;
    ASSERT_EQ(engine::kResultSuccess, runEngine(listener));
    installer_.reset();
  }

  // Runs the course as the command line asks; the exit code.
  int32_t runCheck(const std::string& arguments) {
    InstallerApp app(core::fromUtf8("check_for_updates \\Reports use_full_installer \\package.tires " + arguments),
                     true);
    app.InitInstance();
    EXPECT_TRUE(app.isExitCodeSet());
    return app.exitCode();
  }

  test::TempDir work_;
};

TEST_F(UpdateCheckTest, NewerFeaturesAndANewerInstallerSetTheirBitsAndAreReported) {
  installProgram();
  test::TempDir root;
  test::writeHostFile(root.file("newer.xml"), bulletinFor("2.2.0"));
  test::writeHostFile(root.file("same.xml"), bulletinFor("2.1.0"));
  test::writeHostFile(root.file("installer.xml"), bulletinFor("2.1.0", "2.3.0"));
  test::HttpTestServer server(root.path());
  test::runCommand("mkdir -p " + test::shellQuote(device_.host("Reports")));
  const std::string report = device_.host("Reports/update_info.xml");

  const int32_t newer = runCheck("override_live_update_url " + server.url("/files/newer.xml"));
  EXPECT_EQ(2, exitStatusOf(newer, true));
  const std::string text = test::readHostFile(report);
  EXPECT_NE(std::string::npos, text.find("Program")) << text;
  int status = -1;
  test::runCommand("xmllint --noout " + test::shellQuote(report), &status);
  EXPECT_EQ(0, status);

  std::remove(report.c_str());
  EXPECT_EQ(0, exitStatusOf(runCheck("override_live_update_url " + server.url("/files/same.xml")), true));
  EXPECT_FALSE(test::readHostFile(report).empty());
  // A newer full installer for the installed product sets the installer bit.
  EXPECT_EQ(1, exitStatusOf(runCheck("override_live_update_url " + server.url("/files/installer.xml")), true));
  EXPECT_NE(std::string::npos, test::readHostFile(report).find("2.3.0")) << test::readHostFile(report);
}

// Bulletins name features by their path, with or without the root's name:
// either way the installed feature is the one found, and nothing new is
// made of it.
TEST_F(UpdateCheckTest, AFeatureNamedByItsPathIsFound) {
  installProgram();
  test::TempDir root;
  test::writeHostFile(root.file("rooted.xml"), bulletinFor("2.2.0", "", "Feature/Program"));
  test::writeHostFile(root.file("rooted-same.xml"), bulletinFor("2.1.0", "", "Feature/Program"));
  test::HttpTestServer server(root.path());
  test::runCommand("mkdir -p " + test::shellQuote(device_.host("Reports")));
  EXPECT_EQ(2, exitStatusOf(runCheck("override_live_update_url " + server.url("/files/rooted.xml")), true));
  EXPECT_EQ(0, exitStatusOf(runCheck("override_live_update_url " + server.url("/files/rooted-same.xml")), true));
}

TEST_F(UpdateCheckTest, ACheckThatCannotRunSaysSoWithoutUpdateBits) {
  installProgram();
  test::TempDir root;
  test::writeHostFile(root.file("newer.xml"), bulletinFor("2.2.0"));
  test::HttpTestServer server(root.path());
  // "no_update": nothing is asked of the server.
  EXPECT_EQ(128, exitStatusOf(runCheck("no_update override_live_update_url " + server.url("/files/newer.xml")), true));
  EXPECT_TRUE(server.requests().empty());
  // A bulletin that cannot be had is no update, and the missing folder is told.
  EXPECT_EQ(128 | 16, exitStatusOf(runCheck("override_live_update_url " + server.url("/status/404")), true));
  EXPECT_TRUE(test::readHostFile(device_.host("Reports/update_info.xml")).empty());
}

}  // namespace
}  // namespace zet::wizard
