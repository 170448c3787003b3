// The prerequisites page as a person meets it: the sample installer run on
// a headless screen, its first page photographed and its window tree read.
// The device is the simulated one; a device profile makes it another model,
// and a bulletin server on 127.0.0.1 offers a newer installer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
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
  const fs::path folder = wizardShotFolder("prerequisites");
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

// A damaged package fails the first check: the checks after it did not
// run, and their rows say so rather than that they are still checking.
TEST(PrerequisitesPageDialog, RowsAfterAFailedCheckSayTheyWereNotRun) {
  TempDevice device;
  makeStandardFolders(device);
  useScreen(device, 240, 320);
  constexpr char kNotes[] = "notes that travel with the installer";
  writeHostFile(device.host("notes.txt"), kNotes);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller), "", {"--add", "Notes=" + device.host("notes.txt")}));
  ASSERT_TRUE(damageFileAt(device.host(kInstaller), kNotes));
  ScriptedWizard wizard;
  const SetupRun run =
      wizard.run(device, kInstaller, "prerequisites-not-run", "wait 300; shot SHOTS/damaged.png; key RETURN",
                 {"override_live_update_url", "http://127.0.0.1:9/bulletin.xml"});
  const auto row = [&](int id) { return wizard.control("damaged.png", id); };
  EXPECT_TRUE(has(row(1073), "text=\"Installer data is corrupted\"")) << row(1073);
  EXPECT_TRUE(has(row(1031), "text=\"Target platform not checked\"")) << row(1031);
  EXPECT_TRUE(has(row(1033), "text=\"Internet connection not checked\"")) << row(1033);
  EXPECT_TRUE(has(row(1034), "text=\"Updates not checked\"")) << row(1034);
  EXPECT_EQ(1, run.status) << run.output;
}

// The newer installer the server offers: a program that notes how it was
// started, LZMA-compressed as the server keeps it.
class NewerInstallerOffer : public ::testing::Test {
 protected:
  void SetUp() override {
    writeHostFile(served_.file("newer"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$DEVICE_ROOT/newer-started.txt\"\n");
    runCommand("xz --format=lzma -c " + shellQuote(served_.file("newer")) + " > " +
               shellQuote(served_.file("newer.lzma")));
    size_ = fs::file_size(served_.file("newer"));
    digest_ = runCommand("sha1sum " + shellQuote(served_.file("newer"))).substr(0, 40);
  }

  // A bulletin whose empty installer for Windows Mobile 6 (build 2100000000)
  // is fetched from `url`, with the record's flags.
  std::string bulletin(const std::string& url, int mask, const std::string& digest) const {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n <Installer InstallerVersion=\"5.1\"/>\n"
           " <Version Ver=\"1.2.0\" RevNum=\"1.2.0\"/>\n <EmptyInstaller revision=\"2100000000\" platform=\"Wm6\""
           " size=\"" + std::to_string(size_) + "\" url=\"" + url + "\" digest=\"" + digest + "\" updateMask=\"" +
           std::to_string(mask) + "\"/>\n</Bulletin>\n";
  }

  struct Run {
    SetupRun run;
    std::string started;                    // what the newer installer was started with
    std::vector<std::string> kept;          // the files of the newer installer's folder
  };

  Run runWith(const std::string& name, const std::string& bulletinXml, const std::string& screen,
              const std::string& script) {
    TempDevice device;
    makeStandardFolders(device);
    useScreen(device, screen);
    writeHostFile(served_.file("bulletin.xml"), bulletinXml);
    Run result;
    if (!makeSampleInstaller(device.host(kInstaller))) {
      ADD_FAILURE() << "the sample installer was not made";
      return result;
    }
    shots_ = wizardShotFolder("prerequisites-" + name) + "/";
    std::string steps = script;
    for (std::size_t at; (at = steps.find("SHOTS/")) != std::string::npos;) steps.replace(at, 6, shots_);
    setenv("ZET_WIZARD_SCRIPT", steps.c_str(), 1);
    result.run = runSetup(device, kInstaller, {"override_live_update_url", server_.url("/files/bulletin.xml")});
    unsetenv("ZET_WIZARD_SCRIPT");
    // The newer installer runs on its own: its note is waited for.
    const std::string note = device.host("newer-started.txt");
    for (int i = 0; i < 100 && result.run.log.find("Started the new installer") != std::string::npos &&
                    readHostFile(note).empty();
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    result.started = readHostFile(note);
    for (const auto& entry : fs::recursive_directory_iterator(device.root())) {
      if (entry.path().parent_path().filename() == "ti_empty_inst") result.kept.push_back(entry.path().filename());
    }
    return result;
  }

  std::string control(const std::string& shot, int id) const {
    return dumpControlLine(readHostFile(shots_ + shot + ".png.txt"), id);
  }

  TempDir served_;
  HttpTestServer server_{served_.path()};
  std::size_t size_ = 0;
  std::string digest_;
  std::string shots_;
};

// The record asks first (0x80) and applies to runs of an installer whose
// bulletin offers versions (0x8), as the sample's does. Yes fetches
// the installer, shows the download and starts it in this run's place: it
// is told this run's process and file, and this run ends.
TEST_F(NewerInstallerOffer, AcceptingTheOfferDownloadsAndStartsTheNewerInstaller) {
  // Half of the file, then a pause long enough to see the download.
  const std::string half = std::to_string(fs::file_size(served_.file("newer.lzma")) / 2);
  for (const std::string screen : {"240x320", "480x640"}) {
    SCOPED_TRACE(screen);
    const Run run = runWith("offer-" + screen, bulletin(server_.url("/stall/newer.lzma/" + half + "/3000"), 0x89, digest_),
                            screen, "wait 1500; wait 1500; shot SHOTS/question.png; key SPACE; wait 1000; "
                                    "shot SHOTS/download.png; wait 4000; wait 4000");
    EXPECT_TRUE(has(readHostFile(shots_ + "question.png.txt"), "A new version of the installation manager has been"))
        << run.run.log;
    EXPECT_TRUE(has(control("download", 1034), "text=\"Updating installer...\"")) << control("download", 1034);
    EXPECT_NE(std::string::npos, run.run.log.find("Started the new installer")) << run.run.log;
    EXPECT_TRUE(has(run.started, "empty_installer\n")) << run.started;
    EXPECT_TRUE(has(run.started, "\\" + std::string(kInstaller) + "\n")) << run.started;
    ASSERT_EQ(1u, run.kept.size());
    // The name the address gives the file (here the stall's last part), then the build.
    EXPECT_EQ("3000_2100000000.exe", run.kept.front());
    // The wizard ended for the newer installer: this run installed nothing.
    EXPECT_EQ(std::string::npos, run.run.log.find("INSTALL-BEGIN")) << run.run.log;
  }
}

// What does not end with the newer installer running leaves the wizard on
// the page, its checks done and Next on: the offer declined, a file that is
// not the record's, a damaged stream, a file the server does not have.
TEST_F(NewerInstallerOffer, AnOfferNotTakenLeavesTheRunOnThePage) {
  writeHostFile(served_.file("damaged.lzma"), "not an LZMA stream at all");
  struct Case {
    const char* what;
    std::string bulletin;
    const char* answer;
  };
  const Case cases[] = {
      {"declined", bulletin("newer.lzma", 0x89, digest_), "shot SHOTS/question.png; key TAB; key SPACE"},
      {"wrong digest", bulletin("newer.lzma", 0x9, std::string(40, 'A')), ""},
      {"damaged", bulletin("damaged.lzma", 0x9, digest_), ""},
      {"missing", bulletin("gone.lzma", 0x9, digest_), ""},
      // Offered to other kinds of run only: nothing is fetched.
      {"not for this run", bulletin("newer.lzma", 0x1, digest_), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Run run = runWith(std::string("refused-") + c.what, c.bulletin, "240x320",
                            std::string("wait 1500; wait 1500; ") + c.answer + "; wait 1500; wait 1500; shot SHOTS/page.png" + kLeave);
    EXPECT_TRUE(run.started.empty()) << run.started;
    EXPECT_TRUE(run.kept.empty()) << run.kept.front();
    if (std::string(c.what) == "declined") {
      EXPECT_TRUE(has(readHostFile(shots_ + "question.png.txt"), "A new version of the installation manager has been"));
    } else if (std::string(c.what) != "not for this run") {
      EXPECT_NE(std::string::npos, run.run.log.find("Downloading the new installer")) << run.run.log;
    }
    EXPECT_TRUE(has(control("page", 1034), "text=\"Check for updates completed\"")) << control("page", 1034) << run.run.log;
    EXPECT_TRUE(has(control("page", 1009), "enabled=1"));
  }
}

// A German device, the package's German dictionary at version 3, and a
// bulletin that offers a newer one, and a French one its server lacks: the
// page fetches the German one into the language folder and speaks it at
// once, and its row says that not every language was updated.
TEST(PrerequisitesPageDialog, ANewerDictionaryOfTheBulletinIsFetchedAndSpoken) {
  TempDevice device;
  makeStandardFolders(device);
  useScreen(device, 240, 320, "[System]\nUILanguage=1031\n");
  TempDir work;
  const auto utf16 = [&](const std::string& name, const std::string& text) {
    writeHostFile(work.file(name + ".txt"), text);
    runCommand("iconv -f UTF-8 -t UTF-16LE " + shellQuote(work.file(name + ".txt")) + " > " +
               shellQuote(work.file(name)));
  };
  utf16("packaged.lng", "[Prerequisites]\r\n[Voraussetzungen (Paket)]\r\n");
  // "TranslationMap": one language, 1031, at version "3".
  writeHostFile(work.file("map"), std::string("\x01\x00\x00\x00\x07\x04\x01\x00\x00\x00\x33\x00", 12));
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller), "",
                                  {"--add", "TranslationMap=" + work.file("map"), "--add",
                                   "Translation_1031=" + work.file("packaged.lng")}));
  TempDir served;
  utf16("newer.lng", "[Prerequisites]\r\n[Voraussetzungen (neu)]\r\n");
  runCommand("xz --format=lzma -c " + shellQuote(work.file("newer.lng")) + " > " + shellQuote(served.file("de.lzma")));
  const std::string digest = runCommand("sha1sum " + shellQuote(served.file("de.lzma"))).substr(0, 40);
  writeHostFile(served.file("bulletin.xml"),
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n <Installer InstallerVersion=\"5.1\"/>\n"
                " <Version Ver=\"1.2.0\" RevNum=\"1.2.0\"/>\n <InstallerLanguage localeID=\"1031\" digest=\"" +
                    digest + "\" url=\"de.lzma\"/>\n <InstallerLanguage localeID=\"1036\" digest=\"" + digest +
                    "\" url=\"fr.lzma\"/>\n</Bulletin>\n");
  HttpTestServer server(served.path());
  const std::string shots = wizardShotFolder("prerequisites-language") + "/";
  const std::string script = "wait 1500; wait 1500; wait 1500; shot " + shots + "page.png" + kLeave;
  setenv("ZET_WIZARD_SCRIPT", script.c_str(), 1);
  const SetupRun run = runSetup(device, kInstaller, {"override_live_update_url", server.url("/files/bulletin.xml")});
  unsetenv("ZET_WIZARD_SCRIPT");
  const std::string tree = readHostFile(shots + "page.png.txt");
  EXPECT_TRUE(has(dumpControlLine(tree, 1006), "text=\"Voraussetzungen (neu)\"")) << dumpControlLine(tree, 1006)
                                                                                  << run.log;
  EXPECT_TRUE(has(dumpControlLine(tree, 1034), "text=\"Installer languages not updated\""))
      << dumpControlLine(tree, 1034);
  bool fetched = false;
  for (const auto& entry : fs::recursive_directory_iterator(device.root())) {
    fetched = fetched || entry.path().filename() == "lng_5.1_1031_" + digest + ".lng";
  }
  EXPECT_TRUE(fetched) << run.log;
  int dictionaryRequests = 0;
  for (const std::string& request : server.requests()) dictionaryRequests += has(request, "de.lzma") ? 1 : 0;
  EXPECT_EQ(1, dictionaryRequests);
}

// A server that sends the bulletin a byte a second: the page's check ends
// when the download's time is up, says so in the log and on its row (a
// time-out, not a damaged bulletin), and lets the run go on.
TEST(PrerequisitesPageDialog, ABulletinThatTricklesEndsTheCheckWithTheReason) {
  TempDevice device;
  makeStandardFolders(device);
  useScreen(device, 240, 320);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  TempDir served;
  writeHostFile(served.file("bulletin.xml"),
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n <Installer InstallerVersion=\"5.1\"/>\n"
                " <Version Ver=\"1.2.0\" RevNum=\"1.2.0\"/>\n</Bulletin>\n");
  HttpTestServer server(served.path());
  const std::string url = server.url("/trickle/bulletin.xml/1000");
  ScriptedWizard wizard;
  const SetupRun run = wizard.run(device, kInstaller, "prerequisites-trickle",
                                  std::string("ready; shot SHOTS/page.png") + kLeave,
                                  {"override_live_update_url", url});
  EXPECT_NE(std::string::npos,
            run.log.find("********** Stopped the transfer of " + url + ": it did not end within 8000 ms **********"))
      << run.log;
  const std::string updates = wizard.control("page.png", 1034);
  EXPECT_TRUE(has(updates, "text=\"Update server timed out\"")) << updates;
  EXPECT_TRUE(has(wizard.control("page.png", 1009), "enabled=1"));
}

TEST(PrerequisitesPageDialog, AnUnreachableServerLetsTheRunGoOnWithRetry) {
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
