// The wizard as a person meets it: the sample installer started without
// silent_mode on a headless screen, driven by keys, with a screenshot and a
// window-tree dump of every page kept under the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/select_pages_run.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes-setup.exe";

// Where the shots of a test stay for people to look at.
std::string shotFolder(const std::string& name) { return wizardShotFolder(name); }

struct WizardRun {
  SetupRun run;
  std::string shots;
};

// The script goes to the installer through its environment.
WizardRun runWizard(const std::string& name, const std::string& screen, const std::string& script,
                    const std::vector<std::string>& arguments = {}) {
  TempDevice device;
  makeStandardFolders(device);
  useScreen(device, screen);
  WizardRun result;
  if (!makeSampleInstaller(device.host(kInstaller))) {
    ADD_FAILURE() << "the sample installer was not made";
    return result;
  }
  result.shots = shotFolder(name);
  std::string expanded = script;
  for (std::size_t at; (at = expanded.find("SHOTS")) != std::string::npos;) expanded.replace(at, 5, result.shots);
  setenv("ZET_WIZARD_SCRIPT", expanded.c_str(), 1);
  result.run = runSetup(device, kInstaller, arguments);
  unsetenv("ZET_WIZARD_SCRIPT");
  result.run.output += "\n[installed: " + std::to_string(fs::exists(device.host(kSampleFolder))) + "]";
  return result;
}

// The wizard window's caption: the first top-level dialog of the tree dump
// (hidden drop-down lists of combo boxes are listed before it).
std::string wizardCaption(const std::string& shot) {
  const std::string tree = "\n" + readHostFile(shot + ".txt");
  const std::size_t dialog = tree.find("\nDialog id=0 ");
  if (dialog == std::string::npos) return std::string();
  const std::size_t start = tree.find("text=\"", dialog);
  if (start == std::string::npos) return std::string();
  return tree.substr(start + 6, tree.find('"', start + 6) - start - 6);
}

bool treeHas(const std::string& shot, const std::string& text) {
  return readHostFile(shot + ".txt").find(text) != std::string::npos;
}

TEST(WizardWindow, SampleWalksToTheEndWithNextInstallsAndExitsZero) {
  for (const std::string screen : {"240x320", "480x640"}) {
    SCOPED_TRACE(screen);
    const WizardRun wizard = runWizard("walk-" + screen, screen,
                                       "shot SHOTS/1-prerequisites.png; key RETURN; shot SHOTS/2-welcome.png;"
                                       "key RETURN; shot SHOTS/3-destination.png; key RETURN;"
                                       "shot SHOTS/4-features.png; key RETURN; ended; shot SHOTS/5-end.png; key RETURN");
    // Finish with the launch offer ticked starts the program (result 26);
    // the run still ends with the line every other ending prints.
    EXPECT_EQ(0, wizard.run.status) << wizard.run.output;
    EXPECT_NE(std::string::npos, wizard.run.output.find("] Installation done correctly.\n")) << wizard.run.output;
    EXPECT_NE(std::string::npos, wizard.run.output.find("[installed: 1]"));
    const std::string shots = wizard.shots + "/";
    // The prerequisites page shows the title alone; the others count the pages.
    EXPECT_EQ("Notes Installer", wizardCaption(shots + "1-prerequisites.png"));
    EXPECT_EQ("Notes Installer (2/6)", wizardCaption(shots + "2-welcome.png"));
    EXPECT_EQ("Notes Installer (3/6)", wizardCaption(shots + "3-destination.png"));
    EXPECT_EQ("Notes Installer (4/6)", wizardCaption(shots + "4-features.png"));
    EXPECT_EQ("Notes Installer (6/6)", wizardCaption(shots + "5-end.png"));
    // Next reads "Install" before the installation, "Finish" at the end, and
    // neither the first nor the end page offers Back.
    EXPECT_TRUE(treeHas(shots + "4-features.png", "id=1009 text=\"Install\""));
    EXPECT_TRUE(treeHas(shots + "5-end.png", "id=1009 text=\"Finish\""));
    EXPECT_TRUE(treeHas(shots + "5-end.png", "was successfully installed"));
    EXPECT_NE(std::string::npos, controlLine(shots + "1-prerequisites.png", 1008).find("visible=0"));
    EXPECT_NE(std::string::npos, controlLine(shots + "5-end.png", 1008).find("visible=0"));
    EXPECT_NE(std::string::npos, controlLine(shots + "2-welcome.png", 1008).find("visible=1"));
  }
}

// The focus line of a control in a shot's dump: "focus=1" when it has it.
bool hasFocus(const std::string& shot, int id) {
  return controlLine(shot, id).find("focus=1") != std::string::npos;
}

// Space presses the focused control: on Next it goes on, where the menu key
// had the focus it opened the menu.
TEST(WizardWindow, EveryPageStartsWithTheFocusOnNext) {
  const WizardRun wizard = runWizard("focus", "240x320",
                                     "shot SHOTS/prerequisites.png; key SPACE; shot SHOTS/welcome.png; key RETURN;"
                                     "shot SHOTS/destination.png; key RETURN; shot SHOTS/features.png; key RETURN;"
                                     "ended; shot SHOTS/end.png; key RETURN");
  EXPECT_EQ(0, wizard.run.status) << wizard.run.output;
  const std::string shots = wizard.shots + "/";
  for (const char* page : {"prerequisites", "welcome", "destination", "features", "end"}) {
    SCOPED_TRACE(page);
    EXPECT_TRUE(hasFocus(shots + page + ".png", 1009)) << readHostFile(shots + page + ".png.txt");
  }
  EXPECT_EQ("Notes Installer (2/6)", wizardCaption(shots + "welcome.png"));
}

// Where the focus does not go to Next at once, it never rests on the menu
// key (where Space would open the menu): on the requirements page that
// offers Retry it is on Next once the checks end, back from Minimize it is
// on Next again, and on the installation page, which has no control to
// press, it is on the page itself.
TEST(WizardWindow, TheFocusNeverRestsOnTheMenuKey) {
  const WizardRun wizard =
      runWizard("focus-off-menu", "240x320",
                "wait 3000; shot SHOTS/retry.png; key RETURN; ready; tap 20 25; tap 60 64; tap 120 12;"
                " shot SHOTS/restored.png; key RETURN; ready; key RETURN; ready; hold 30; key RETURN; held;"
                " shot SHOTS/installation.png; key SPACE; shot SHOTS/space.png; release; ended; key ESCAPE; key SPACE",
                {"override_live_update_url", "http://127.0.0.1:1/files/bulletin.xml"});
  const std::string shots = wizard.shots + "/";
  EXPECT_TRUE(treeHas(shots + "retry.png", "id=1029 text=\"Retry\"")) << readHostFile(shots + "retry.png.txt");
  EXPECT_TRUE(hasFocus(shots + "retry.png", 1009)) << readHostFile(shots + "retry.png.txt");
  EXPECT_TRUE(hasFocus(shots + "restored.png", 1009)) << readHostFile(shots + "restored.png.txt");
  const std::string installation = readHostFile(shots + "installation.png.txt");
  EXPECT_NE(std::string::npos, installation.find("\n  Dialog id=0 text=\"\" rect=0,52,240,320 style=0x50000800 visible=1"
                                                 " enabled=1 checked=- focus=1"))
      << installation;
  EXPECT_FALSE(treeHas(shots + "space.png", "#32768")) << "Space opened a menu";
  // The sample offers no language choice: its box is gone, and never asked for.
  EXPECT_EQ(std::string::npos, wizard.run.log.find("GetDlgItem failed")) << wizard.run.log;
}

// The id of the control that has the focus in a shot's dump; 0 without one.
int focusedId(const std::string& shot) {
  std::istringstream lines(readHostFile(shot + ".txt"));
  for (std::string line; std::getline(lines, line);) {
    int id = 0;
    if (line.find(" focus=1") != std::string::npos && std::sscanf(line.c_str(), " %*s id=%d", &id) == 1) return id;
  }
  return 0;
}

// Arrows walk the controls of each page in their order, passing labels and
// pictures over and stopping at either end; a control that takes arrows
// itself (a list, a tree) keeps them.
TEST(WizardWindow, ArrowsReachEveryControlOfAPageAndNothingElse) {
  struct Page {
    const char* name;
    std::vector<const char*> keys;
    std::vector<int> focus;
  };
  const std::vector<Page> pages = {
      {"prerequisites", {"UP", "DOWN"}, {1009, 1009}},
      {"welcome", {"UP", "UP", "RIGHT"}, {1008, 1008, 1009}},
      {"destination", {"UP", "UP", "LEFT", "UP"}, {1008, 1063, 1059, 1058}},
      {"features", {"LEFT", "UP", "UP"}, {1008, 1017, 1017}},
      {"end", {"UP", "UP", "DOWN", "DOWN"}, {1096, 1096, 1009, 1009}},
  };
  std::string script;
  for (const Page& page : pages) {
    script += "ready;";
    for (std::size_t i = 0; i < page.keys.size(); ++i) {
      script += std::string(" key ") + page.keys[i] + "; shot SHOTS/" + page.name + "-" + std::to_string(i) + ".png;";
    }
    // Next, whatever has the focus.
    script += std::string(" tap 176 300;") + (std::string(page.name) == "features" ? " ended;" : "");
  }
  const WizardRun wizard = runWizard("arrows", "240x320", script);
  EXPECT_EQ(0, wizard.run.status) << wizard.run.output;
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    std::vector<int> seen;
    for (std::size_t i = 0; i < page.keys.size(); ++i) {
      seen.push_back(focusedId(wizard.shots + "/" + page.name + "-" + std::to_string(i) + ".png"));
    }
    EXPECT_EQ(page.focus, seen) << readHostFile(wizard.shots + "/" + page.name + "-0.png.txt");
  }
}

// Backspace goes back; so does Return with the focus on Back (Tab from
// Next reaches it on the welcome page).
TEST(WizardWindow, BackReturnsToThePreviousPage) {
  const WizardRun wizard = runWizard("back", "240x320",
                                     "key RETURN; key RETURN; shot SHOTS/destination.png; key BACK;"
                                     "shot SHOTS/welcome.png; key TAB; shot SHOTS/on-back.png; key RETURN;"
                                     "shot SHOTS/prerequisites.png; key ESCAPE; key SPACE");
  EXPECT_EQ("Notes Installer (3/6)", wizardCaption(wizard.shots + "/destination.png"));
  EXPECT_EQ("Notes Installer (2/6)", wizardCaption(wizard.shots + "/welcome.png"));
  EXPECT_TRUE(treeHas(wizard.shots + "/welcome.png", "Welcome to Field Notes wizard"));
  EXPECT_TRUE(hasFocus(wizard.shots + "/on-back.png", 1008));
  EXPECT_TRUE(treeHas(wizard.shots + "/prerequisites.png", "text=\"Prerequisites\""));
}

TEST(WizardWindow, CancelAsksNoKeepsTheWizardYesEndsWithoutInstalling) {
  // Escape asks; Tab and Space choose No; the second time Space takes Yes.
  const WizardRun wizard = runWizard("cancel", "240x320",
                                     "key RETURN; key ESCAPE; shot SHOTS/asked.png; key TAB; key SPACE;"
                                     "shot SHOTS/kept.png; key ESCAPE; key SPACE; shot SHOTS/never.png");
  EXPECT_TRUE(treeHas(wizard.shots + "/asked.png", "Are you sure you want to exit Field Notes Installer?"));
  EXPECT_EQ("Notes Installer (2/6)", wizardCaption(wizard.shots + "/kept.png"));
  EXPECT_FALSE(treeHas(wizard.shots + "/kept.png", "Are you sure"));
  // A cancelled wizard is not a success, nor an error: its last line says
  // the user left, and nothing was installed.
  EXPECT_EQ(1, wizard.run.status) << wizard.run.output;
  EXPECT_NE(std::string::npos, wizard.run.output.find("The installation process was cancelled by the user.\n"));
  EXPECT_EQ(std::string::npos, wizard.run.output.find("An error occurred")) << wizard.run.output;
  EXPECT_NE(std::string::npos, wizard.run.output.find("[installed: 0]"));
}

// Menu > Minimize leaves the wizard as an entry on the device's desktop.
// Nothing else there ends the run or moves it on: Escape, and taps beside
// the entry (where Next was) reach no page. A tap on the entry brings the
// page back, and so does Return on the desktop, with the keys going to the
// wizard again; the screen's window closed while the wizard is minimized
// brings it back to ask first.
TEST(WizardWindow, MinimizedWizardComesBackFromTheDesktopAndAsksBeforeItEnds) {
  const std::string minimize = "tap 20 25; tap 60 64;";
  const WizardRun wizard = runWizard(
      "minimize", "240x320",
      "key RETURN;" + minimize +
          "shot SHOTS/minimized.png; key ESCAPE; tap 120 200; tap 170 300; shot SHOTS/untouched.png;"
          "tap 120 12; shot SHOTS/tapped.png; key ESCAPE; shot SHOTS/keys.png; key TAB; key SPACE;" +
          minimize + "key RETURN; shot SHOTS/returned.png;" + minimize +
          "close; shot SHOTS/closed.png; key TAB; key SPACE; shot SHOTS/kept.png; key ESCAPE; key SPACE");
  const std::string shots = wizard.shots + "/";
  const std::string entry = "Desktop entry text=\"Notes Installer (2/6)\"";
  const std::string question = "Are you sure you want to exit Field Notes Installer?";
  EXPECT_TRUE(treeHas(shots + "minimized.png", entry));
  EXPECT_NE(std::string::npos, controlLine(shots + "minimized.png", 1009).find("visible=0"));
  // No question was answered for the user, and the wizard waits on the desktop.
  EXPECT_TRUE(treeHas(shots + "untouched.png", entry));
  EXPECT_FALSE(treeHas(shots + "untouched.png", question));
  EXPECT_EQ(std::string::npos, wizard.run.log.find("Question answered")) << wizard.run.log;
  for (const char* shot : {"tapped.png", "returned.png"}) {
    SCOPED_TRACE(shot);
    EXPECT_FALSE(treeHas(shots + shot, "Desktop entry"));
    EXPECT_EQ("Notes Installer (2/6)", wizardCaption(shots + shot));
    EXPECT_NE(std::string::npos, controlLine(shots + shot, 1009).find("visible=1"));
  }
  EXPECT_TRUE(treeHas(shots + "keys.png", question));
  EXPECT_TRUE(treeHas(shots + "closed.png", question));
  EXPECT_FALSE(treeHas(shots + "closed.png", "Desktop entry"));
  EXPECT_EQ("Notes Installer (2/6)", wizardCaption(shots + "kept.png"));
  EXPECT_EQ(1, wizard.run.status) << wizard.run.output;
  EXPECT_NE(std::string::npos, wizard.run.output.find("[installed: 0]"));
}

TEST(WizardWindow, MenuKeyOpensAboutWithTheVersionAndBuildStamp) {
  // The menu key at the top left, then its second item.
  const WizardRun wizard = runWizard("about", "240x320",
                                     "tap 20 25; shot SHOTS/menu.png; tap 60 88; shot SHOTS/about.png; tap 60 235;"
                                     " shot SHOTS/powered.png; key RETURN; key ESCAPE; key SPACE");
  const std::string menu = readHostFile(wizard.shots + "/menu.png.txt");
  EXPECT_EQ(std::string::npos, menu.find("Help"));
  EXPECT_EQ("About Field Notes Installer", wizardCaption(wizard.shots + "/about.png"));
  // Without a copyright of the project the notice is the installer's version
  // and build, saying so; without a date of the project the notice takes the
  // date's line.
  const std::string about = wizard.shots + "/about.png";
  EXPECT_TRUE(treeHas(about, "text=\"Installer version 7.0 (build 2003150912)\""));
  EXPECT_TRUE(treeHas(about, "text=\"Version 1.2.0\""));
  EXPECT_NE(std::string::npos, controlLine(about, 1102).find("visible=0"));
  // A tap on the "Powered by" line itself shows the installer's own version.
  EXPECT_NE(std::string::npos, controlLine(about, 1106).find("visible=0"));
  EXPECT_NE(std::string::npos, controlLine(wizard.shots + "/powered.png", 1106).find("visible=1"));
  auto rectOf = [&](int id, int (&rect)[4]) {
    const std::string line = controlLine(about, id);
    const std::size_t at = line.find(" rect=");
    return at != std::string::npos &&
           std::sscanf(line.c_str() + at, " rect=%d,%d,%d,%d", &rect[0], &rect[1], &rect[2], &rect[3]) == 4;
  };
  int date[4] = {}, notice[4] = {};
  ASSERT_TRUE(rectOf(1102, date) && rectOf(1103, notice));
  const int dateTop = date[1], dateBottom = date[3], noticeTop = notice[1];
  EXPECT_GE(noticeTop, dateTop);
  EXPECT_LT(noticeTop, dateBottom);
}

// The installation keeps the wizard in front of everything while it runs;
// a box the wizard opens afterwards (About from the end page's menu) is in
// front of it and takes the keys, so Return closes it and the next one
// finishes.
TEST(WizardWindow, AboutAfterAnInstallationOpensInFrontOfTheWizard) {
  const WizardRun wizard = runWizard("about-after-install", "240x320",
                                     "ready; key RETURN; ready; key RETURN; ready; key RETURN; ready; key RETURN;"
                                     " ended; ready; tap 20 25; tap 60 88; shot SHOTS/about.png; key RETURN;"
                                     " shot SHOTS/end.png; key RETURN");
  EXPECT_EQ(0, wizard.run.status) << wizard.run.output;
  // The dump lists the top-level windows front to back.
  const std::string about = readHostFile(wizard.shots + "/about.png.txt");
  EXPECT_EQ(0u, about.find("Dialog id=0 text=\"About Field Notes Installer\"")) << about;
  EXPECT_FALSE(treeHas(wizard.shots + "/end.png", "About Field Notes Installer"));
  EXPECT_TRUE(treeHas(wizard.shots + "/end.png", "was successfully installed"));
}

// The top of a window's rectangle in a dump line; -1 without one.
int rectTop(const std::string& line) {
  const std::size_t at = line.find(" rect=");
  int left = 0, top = -1;
  if (at == std::string::npos || std::sscanf(line.c_str() + at, " rect=%d,%d", &left, &top) != 2) return -1;
  return top;
}

// Pixels that differ between two shots of the same size, as the image
// tool counts them; -1 when it cannot compare them.
long differingPixels(const std::string& a, const std::string& b) {
  int status = -1;
  // compare writes the count on stderr and exits 1 when the images differ.
  const std::string count =
      runCommand("compare -metric AE " + shellQuote(a) + " " + shellQuote(b) + " null: 2>&1", &status);
  if (status != 0 && status != 1) return -1;
  try {
    return std::stol(count);
  } catch (...) {
    return -1;
  }
}

// A device turned and back: each page lies below the soft-key bar of the
// shape it is shown in, and back in the first shape every control stands
// where it stood before, the page looking as it did. The bar of the small
// screens changes height with the turn, the large one's does not.
TEST(WizardWindow, TurningTheDeviceAndBackKeepsEachPagesLayout) {
  struct Screen {
    const char* size;
    const char* turned;
  };
  for (const Screen screen : {Screen{"480x640", "640,480"}, Screen{"640x480", "480,640"},
                              Screen{"240x320", "320,240"}, Screen{"320x240", "240,320"}}) {
    SCOPED_TRACE(screen.size);
    const WizardRun wizard =
        runWizard(std::string("rotation-") + screen.size, screen.size,
                  "ready; key RETURN; ready; shot SHOTS/welcome-0.png; rotate; shot SHOTS/welcome-1.png;"
                  " rotate; shot SHOTS/welcome-2.png; key RETURN; ready; shot SHOTS/destination-0.png;"
                  " rotate; shot SHOTS/destination-1.png; rotate; shot SHOTS/destination-2.png;"
                  " key RETURN; ready; shot SHOTS/features-0.png; rotate; shot SHOTS/features-1.png;"
                  " rotate; shot SHOTS/features-2.png; hold 30; key RETURN; held; shot SHOTS/installation-0.png;"
                  " rotate; shot SHOTS/installation-1.png; rotate; shot SHOTS/installation-2.png; release; ended;"
                  " shot SHOTS/end-0.png; rotate;"
                  " shot SHOTS/end-1.png; rotate; shot SHOTS/end-2.png; key RETURN");
    const auto tree = [&](const std::string& shot) {
      // The focus and the texts (the space, still computed) may change
      // meanwhile; the layout may not.
      const std::string dump = readHostFile(wizard.shots + "/" + shot + ".png.txt");
      return std::regex_replace(std::regex_replace(dump, std::regex(" focus=\\d"), ""),
                                std::regex(R"( text="(\\.|[^"\\])*")"), "");
    };
    // The page: the dialog inside the wizard's frame.
    const auto pageTop = [](const std::string& dump) {
      const std::size_t line = dump.find("\n  Dialog id=0 ");
      return line == std::string::npos ? -1 : rectTop(dump.substr(line + 1));
    };
    // The bar: the lowest edge of the frame's own keys.
    const auto barBottom = [](const std::string& dump) {
      int bottom = -1;
      std::istringstream lines(dump);
      for (std::string line; std::getline(lines, line);) {
        int left = 0, top = 0, right = 0, lower = -1;
        const std::size_t at = line.find(" rect=");
        if (line.rfind("  Button ", 0) != 0 || at == std::string::npos ||
            std::sscanf(line.c_str() + at, " rect=%d,%d,%d,%d", &left, &top, &right, &lower) != 4) {
          continue;
        }
        bottom = std::max(bottom, lower);
      }
      return bottom;
    };
    for (const char* page : {"welcome", "destination", "features", "installation", "end"}) {
      SCOPED_TRACE(page);
      const std::string shot = wizard.shots + "/" + page;
      const std::string before = tree(std::string(page) + "-0");
      const std::string turned = tree(std::string(page) + "-1");
      ASSERT_FALSE(before.empty()) << wizard.run.output;
      EXPECT_EQ(before, tree(std::string(page) + "-2"));
      EXPECT_NE(std::string::npos, turned.find(std::string("Dialog id=0 rect=0,0,") + screen.turned)) << turned;
      for (const std::string* dump : {&before, &turned}) {
        EXPECT_GT(pageTop(*dump), 0) << *dump;
        EXPECT_GE(pageTop(*dump), barBottom(*dump)) << "the page starts below the bar\n" << *dump;
        EXPECT_GT(rectTop(dumpControlLine(*dump, 1006)), pageTop(*dump));
      }
      // Within 2% of the screen's pixels: a caret or a focus ring may differ.
      const long differing = differingPixels(shot + "-0.png", shot + "-2.png");
      int width = 0, height = 0;
      ASSERT_EQ(2, std::sscanf(screen.size, "%dx%d", &width, &height));
      EXPECT_GE(differing, 0);
      EXPECT_LE(differing, width * height / 50) << shot;
    }
  }
}

TEST(WizardWindow, ScriptThatLeavesTheWizardOpenFailsTheRun) {
  const WizardRun wizard = runWizard("left-open", "240x320", "key RETURN");
  EXPECT_EQ(1, wizard.run.status);
  EXPECT_NE(std::string::npos, wizard.run.output.find("the script ended with the wizard still open"));
}

}  // namespace
}  // namespace zet::test
