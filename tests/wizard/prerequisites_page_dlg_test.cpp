// The prerequisites page as a person meets it: the sample installer run on
// a headless screen, its first page photographed and its window tree read.
// The device is the simulated one; a device profile makes it another model,
// and a bulletin server on 127.0.0.1 offers a newer installer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/http_test_server.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes-setup.exe";
// Escape asks whether to leave; Space takes Yes.
constexpr char kLeave[] = "; key ESCAPE; key SPACE";

struct PageShot {
  SetupRun run;
  std::string tree;
  std::string png;
};

// Runs the sample to its first page on a screen of the size, with the
// device profile's extra lines, and keeps the page's screenshot.
PageShot shootFirstPage(const std::string& name, int width, int height, const std::string& profile,
                        const std::string& waitMs, const std::vector<std::string>& arguments = {},
                        const std::vector<std::string>& deviceFiles = {}) {
  TempDevice device;
  makeStandardFolders(device);
  useScreen(device, width, height, profile);
  for (const std::string& file : deviceFiles) {
    fs::create_directories(fs::path(device.host(file)).parent_path());
    writeHostFile(device.host(file), "MZ");
  }
  PageShot shot;
  if (!makeSampleInstaller(device.host(kInstaller))) {
    ADD_FAILURE() << "the sample installer was not made";
    return shot;
  }
  const fs::path folder = fs::path(ZET_BIN_DIR).parent_path() / "wizard-shots" / "prerequisites";
  fs::create_directories(folder);
  shot.png = (folder / (name + ".png")).string();
  fs::remove(shot.png + ".txt");
  const std::string script = "wait " + waitMs + "; shot " + shot.png + kLeave;
  setenv("ZET_WIZARD_SCRIPT", script.c_str(), 1);
  shot.run = runSetup(device, kInstaller, arguments);
  unsetenv("ZET_WIZARD_SCRIPT");
  shot.tree = readHostFile(shot.png + ".txt");
  return shot;
}

// The dump's line of the control with the id.
std::string control(const PageShot& shot, int id) {
  const std::size_t at = shot.tree.find(" id=" + std::to_string(id) + " ");
  if (at == std::string::npos) return std::string();
  return shot.tree.substr(at, shot.tree.find('\n', at) - at);
}

bool has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

TEST(PrerequisitesPageDialog, ShowsTheDataAndPlatformRowsAndLetsTheRunGoOn) {
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{240, 320}, {480, 640}, {320, 240}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(size);
    const PageShot shot = shootFirstPage("valid-" + size, width, height, "", "300");
    ASSERT_FALSE(shot.tree.empty()) << shot.run.output;
    EXPECT_TRUE(has(control(shot, 1006), "text=\"Prerequisites\""));
    EXPECT_TRUE(has(control(shot, 1073), "text=\"Installer data validated\""));
    EXPECT_TRUE(has(control(shot, 1074), "visible=1"));
    EXPECT_TRUE(has(control(shot, 1031), "text=\"Generic Windows Mobile 6 device found\"")) << control(shot, 1031);
    EXPECT_TRUE(has(control(shot, 1036), "visible=1"));
    // No update server: its rows stay away, and nothing is offered to retry.
    EXPECT_TRUE(has(control(shot, 1033), "visible=0"));
    EXPECT_TRUE(has(control(shot, 1029), "visible=0"));
    EXPECT_TRUE(has(control(shot, 1009), "visible=1 enabled=1"));
    EXPECT_TRUE(has(control(shot, 1008), "visible=0"));
  }
}

// A Windows CE 6 model with its maker's library is a device the sample
// (Windows Mobile 6 only) does not support.
TEST(PrerequisitesPageDialog, ADeviceOutsideTheDefinitionsPlatformsKeepsNextOff) {
  const PageShot shot = shootFirstPage("wrong-device", 240, 320, "[System]\nVersion=6.0\nPlatformType=CEDevice\n",
                                       "300", {}, {"Windows/TelqCE.dll"});
  ASSERT_FALSE(shot.tree.empty()) << shot.run.output;
  EXPECT_TRUE(has(control(shot, 1073), "text=\"Installer data validated\""));
  EXPECT_TRUE(has(control(shot, 1031), "text=\"No valid device found\"")) << control(shot, 1031);
  EXPECT_TRUE(has(control(shot, 1036), "visible=1"));
  EXPECT_TRUE(has(control(shot, 1009), "enabled=0")) << control(shot, 1009);
  EXPECT_TRUE(has(control(shot, 1029), "text=\"Retry\" ")) << control(shot, 1029);
  EXPECT_TRUE(has(control(shot, 1029), "visible=1"));
  // Leaving is no success.
  EXPECT_EQ(1, shot.run.status) << shot.run.output;
}

TEST(PrerequisitesPageDialog, ABulletinOfferingANewerInstallerShowsTheOffer) {
  TempDir served;
  const std::string bulletin =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n <Installer InstallerVersion=\"5.1\"/>\n"
      " <Version Ver=\"1.2.0\" RevNum=\"1.2.0\"/>\n"
      " <EmptyInstaller revision=\"2100000000\" platform=\"Wm6\" size=\"1000\" url=\"setup.exe\" digest=\"0123456789ABCDEF0123456789ABCDEF01234567\""
      " updateMask=\"15\"/>\n</Bulletin>\n";
  writeHostFile(served.file("bulletin.xml"), bulletin);
  HttpTestServer server(served.path());
  const PageShot shot = shootFirstPage("newer-installer", 240, 320, "", "3000",
                                       {"override_live_update_url", server.url("/files/bulletin.xml")});
  ASSERT_FALSE(shot.tree.empty()) << shot.run.output;
  EXPECT_TRUE(has(control(shot, 1033), "text=\"Internet connection available\"")) << control(shot, 1033);
  EXPECT_TRUE(has(control(shot, 1034), "text=\"A newer installer is available (build 2100000000)\""))
      << control(shot, 1034) << shot.run.log;
  EXPECT_TRUE(has(control(shot, 1009), "enabled=1"));

  // An unreachable server: the run may go on, and Retry is offered.
  const PageShot away = shootFirstPage("no-server", 240, 320, "", "3000",
                                       {"override_live_update_url", "http://127.0.0.1:1/files/bulletin.xml"});
  ASSERT_FALSE(away.tree.empty()) << away.run.output;
  EXPECT_TRUE(has(control(away, 1033), "text=\"No Internet connection\"")) << control(away, 1033);
  EXPECT_TRUE(has(control(away, 1034), "text=\"Update server is unreachable\""));
  EXPECT_TRUE(has(control(away, 1029), "text=\"Retry\" "));
  EXPECT_TRUE(has(control(away, 1009), "enabled=1"));
}

}  // namespace
}  // namespace zet::test
