// The new-version page as a person meets it: the sample installer on a
// headless screen, with a bulletin server on 127.0.0.1 that offers version
// 2 of the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/http_test_server.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/setup_process.h"
#include "wizard/new_version_page_dlg.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes-setup.exe";

std::string offeringBulletin(const std::string& releaseNotes) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n <Installer InstallerVersion=\"5.1\"/>\n"
         " <Version Ver=\"2.0.0\" RevNum=\"2.0.0\"/>\n <Version Ver=\"2.0.0\">\n" +
         (releaseNotes.empty() ? std::string() : "  <ReleaseNotes>" + releaseNotes + "</ReleaseNotes>\n") +
         "  <FullInstaller prog-platform-mask=\"Wm6\" inst-platform=\"Controller\" inst-type=\"Full\""
         " url=\"fieldnotes-2.exe\" size=\"1000\" digest=\"0123456789ABCDEF0123456789ABCDEF01234567\"/>\n"
         " </Version>\n</Bulletin>\n";
}

struct Shots {
  SetupRun run;
  std::string folder;
};

Shots runWithBulletin(const std::string& name, const std::string& bulletin, const std::string& steps,
                      const std::string& moreProfile = std::string()) {
  TempDevice device;
  makeStandardFolders(device);
  useScreen(device, 240, 320, moreProfile);
  TempDir served;
  writeHostFile(served.file("bulletin.xml"), bulletin);
  HttpTestServer server(served.path());
  Shots shots;
  if (!makeSampleInstaller(device.host(kInstaller))) {
    ADD_FAILURE() << "the sample installer was not made";
    return shots;
  }
  shots.folder = wizardShotFolder("new-version-" + name, true);
  std::string script = steps;
  for (std::size_t at; (at = script.find("SHOTS")) != std::string::npos;) script.replace(at, 5, shots.folder);
  setenv("ZET_WIZARD_SCRIPT", script.c_str(), 1);
  shots.run = runSetup(device, kInstaller, {"override_live_update_url", server.url("/files/bulletin.xml")});
  unsetenv("ZET_WIZARD_SCRIPT");
  return shots;
}

std::string line(const std::string& shot, int id) {
  const std::string tree = readHostFile(shot + ".txt");
  const std::size_t at = tree.find(" id=" + std::to_string(id) + " ");
  if (at == std::string::npos) return std::string();
  return tree.substr(at, tree.find('\n', at) - at);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(NewVersionPageDialog, TextsFollowTheSubscription) {
  EXPECT_EQ(CString(u"A more recent version of Notes (version 2.0) has been released."),
            wizard::newVersionText(u"Notes", u"2.0", false));
  EXPECT_TRUE(wizard::newVersionText(u"Notes", u"2.0", true).Find(u"active subscription") >= 0);
}

TEST(NewVersionPageDialog, OffersTheNewerVersionWithItsReleaseNotes) {
  const Shots shots = runWithBulletin("offer", offeringBulletin("Version 2"),
                                      "wait 2500; key RETURN; wait 300; shot SHOTS/page.png; key ESCAPE; key SPACE");
  const std::string page = shots.folder + "/page.png";
  ASSERT_TRUE(fs::exists(page + ".txt")) << shots.run.output << shots.run.log;
  EXPECT_TRUE(has(line(page, 1006), "text=\"New version available\"")) << readHostFile(page + ".txt");
  EXPECT_TRUE(has(line(page, 1085), "(version 2.0.0)")) << line(page, 1085);
  EXPECT_TRUE(has(line(page, 1086), "visible=1"));
  // A radio's long text wraps inside the page's margins instead of running
  // off the screen's right edge.
  for (int radio : {1084, 1083}) {
    const std::string row = line(page, radio);
    const std::size_t at = row.find(" rect=");
    ASSERT_NE(std::string::npos, at) << row;
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_EQ(4, std::sscanf(row.c_str() + at, " rect=%d,%d,%d,%d", &left, &top, &right, &bottom)) << row;
    EXPECT_LE(right, 240 - left) << row;
  }
}

// A first visit preselects the download; the choice to keep the current
// version is still made when the page is shown again.
TEST(NewVersionPageDialog, AChoiceToKeepTheCurrentVersionIsKeptForTheNextVisit) {
  const Shots shots = runWithBulletin("keep", offeringBulletin("Version 2"),
                                      "wait 2500; key RETURN; wait 300; shot SHOTS/first.png; tap 20 259; wait 100;"
                                      "key RETURN; wait 300; key BACK; wait 300; shot SHOTS/again.png;"
                                      "key ESCAPE; key SPACE");
  const std::string first = shots.folder + "/first.png";
  const std::string again = shots.folder + "/again.png";
  ASSERT_TRUE(fs::exists(again + ".txt")) << shots.run.output << shots.run.log;
  EXPECT_TRUE(has(line(first, 1084), "visible=1 enabled=1 checked=1"));
  EXPECT_TRUE(has(line(first, 1083), "checked=0"));
  EXPECT_TRUE(has(line(again, 1006), "text=\"New version available\"")) << readHostFile(again + ".txt");
  EXPECT_TRUE(has(line(again, 1083), "checked=1")) << line(again, 1083);
  EXPECT_TRUE(has(line(again, 1084), "checked=0"));
}

TEST(NewVersionPageDialog, WithoutReleaseNotesTheirButtonIsHidden) {
  const Shots shots = runWithBulletin("no-notes", offeringBulletin(""),
                                      "wait 2500; key RETURN; wait 300; shot SHOTS/page.png; key ESCAPE; key SPACE");
  const std::string page = shots.folder + "/page.png";
  ASSERT_TRUE(fs::exists(page + ".txt")) << shots.run.output << shots.run.log;
  EXPECT_TRUE(has(line(page, 1006), "text=\"New version available\""));
  EXPECT_TRUE(has(line(page, 1086), "visible=0"));
}

// No storage has room for the new installer: the user is asked for a folder;
// one without room says so and asks again; giving up asks whether to abort
// the update, and Yes keeps the page.
TEST(NewVersionPageDialog, WithoutRoomTheUserPicksAFolderOrAbortsTheUpdate) {
  const Shots shots =
      runWithBulletin("no-room", offeringBulletin(""),
                      "wait 2500; key RETURN; wait 300; key RETURN; wait 300; shot SHOTS/folder.png; key RETURN;"
                      "wait 300; shot SHOTS/warning.png; key RETURN; wait 300; key ESCAPE; wait 300;"
                      "shot SHOTS/abort.png; key RETURN; wait 300; shot SHOTS/page.png; key ESCAPE; key SPACE",
                      "[Storage]\nFreeBytes=5000\n");
  const std::string folder = readHostFile(shots.folder + "/folder.png.txt");
  ASSERT_FALSE(folder.empty()) << shots.run.output << shots.run.log;
  EXPECT_TRUE(has(folder, "fieldnotes-2.exe")) << folder;
  EXPECT_TRUE(has(readHostFile(shots.folder + "/warning.png.txt"), "There is no enough space to store the installer."));
  EXPECT_TRUE(has(readHostFile(shots.folder + "/abort.png.txt"), "Are you sure you want to abort the update?"));
  EXPECT_TRUE(has(line(shots.folder + "/page.png", 1006), "text=\"New version available\""));
}

}  // namespace
}  // namespace zet::test
