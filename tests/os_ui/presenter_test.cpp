/*
 * Checks the input-script parser in process and the uishot program from outside. The parser test
 * compares the kinds of action that each script text yields. The other tests run the built program
 * through a shell and judge it by its exit status, its tree dump and single pixels that
 * ImageMagick reads from the images. Output files go into a temporary directory made for the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "os/ui/present/headless.h"
#include "tests/support/test_support.h"

namespace zet::os {
namespace {

using test::runCommand;
using test::shellQuote;

// One command can yield several actions: a tap is a down and an up, and a hold puts an advance
// between them. Semicolons and newlines separate commands, and empty commands yield nothing.
TEST(InputScript, StepsBecomeActions) {
  struct Case {
    const char* script;
    std::vector<InputAction::Kind> kinds;
  };
  const Case cases[] = {
      {"tap 10 20", {InputAction::kDown, InputAction::kUp}},
      {"hold 1 2 800; key RETURN\nwait 5", {InputAction::kDown, InputAction::kAdvance, InputAction::kUp, InputAction::kKey, InputAction::kAdvance}},
      {"chars \"a;\\\"b\"; key esc", {InputAction::kChars, InputAction::kKey}},
      {"key esc; close", {InputAction::kKey, InputAction::kClose}},
      {" ; ;", {}},
  };
  for (const Case& c : cases) {
    std::vector<InputAction> actions;
    std::string error;
    ASSERT_TRUE(parseInputScript(c.script, &actions, &error)) << c.script << ": " << error;
    std::vector<InputAction::Kind> kinds;
    for (const auto& a : actions) kinds.push_back(a.kind);
    EXPECT_EQ(kinds, c.kinds) << c.script;
  }
  std::vector<InputAction> actions;
  std::string error;
  // After C++ unescaping the script holds a quoted a;\"b, so the semicolon must not end the
  // command and the backslash must go, which leaves four characters.
  ASSERT_TRUE(parseInputScript("chars \"a;\\\"b\"", &actions, &error));
  EXPECT_EQ(actions[0].text, u"a;\"b");
  // These cover too few and too many arguments, unknown keys and commands, a negative wait, an
  // unclosed quote, text after a string without a separator, and a quoted number.
  for (const char* bad : {"tap 1", "tap 1 2 3", "hold 1 2", "key NOSUCHKEY", "wait -5", "jump", "chars \"open",
                          "chars \"x\" tap", "tap \"1\""}) {
    EXPECT_FALSE(parseInputScript(bad, &actions, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

std::string uishot() { return std::string(ZET_BIN_DIR) + "/uishot"; }

// Returns the colour as convert prints it, for example srgb(255,0,255), so callers compare text
// and not channel values.
std::string pixelAt(const std::string& png, int x, int y) {
  return runCommand("convert " + shellQuote(png) + " -format '%[pixel:p{" + std::to_string(x) + "," +
                    std::to_string(y) + "}]' info:");
}

TEST(Uishot, PlaysTheScriptAndWritesTreeAndPng) {
  test::TempDir dir;
  const std::string png = dir.path() + "/shot.png";
  const std::string tree = dir.path() + "/tree.txt";
  // Starts at -1 so that a run which never sets the status cannot pass for success.
  int status = -1;
  runCommand(uishot() + " --screen 320x240 --demo gdi --script " + shellQuote("tap 50 60; wait 100; tap 200 100") +
                 " --png " + shellQuote(png) + " --tree " + shellQuote(tree),
             &status);
  ASSERT_EQ(status, 0);
  const std::string dump = test::readHostFile(tree);
  EXPECT_NE(dump.find("GdiDemo id=0 text=\"gdi taps=2\" rect=0,0,320,240"), std::string::npos) << dump;
  EXPECT_NE(dump.find("visible=1 enabled=1 checked=- focus=1"), std::string::npos) << dump;
  EXPECT_EQ(runCommand("identify -format '%wx%h' " + shellQuote(png)), "320x240");
  // The mark follows the last tap.
  EXPECT_EQ(pixelAt(png, 200, 100), "srgb(255,0,255)");
  EXPECT_NE(pixelAt(png, 50, 60), "srgb(255,0,255)");
}

TEST(Uishot, BadArgumentsExitNonZero) {
  for (const char* args : {"", "--screen 240x320", "--screen 0x320 --demo gdi", "--screen 240x320 --demo nosuch",
                           "--screen 240x320 --demo gdi --script 'tap 1'", "--screen 240x320 --demo gdi --bogus 1",
                           "--screen 240x320 --module toolkit", "--screen 240x320 --demo gdi --png"}) {
    // Starts at 0 here because failure is expected: a status left unset fails the check.
    int status = 0;
    runCommand(uishot() + " " + args + " 2>/dev/null", &status);
    EXPECT_NE(status, 0) << args;
  }
}

// A person's view: the demo in an X window under a virtual X server, clicked
// with xdotool, and the whole X screen captured.
TEST(Uishot, X11WindowShowsTheDemoAndReactsToAClick) {
  if (std::system("command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null") != 0) {
    GTEST_SKIP() << "xvfb-run, xdotool or import is missing";
  }
  test::TempDir dir;
  const std::string shot = dir.path() + "/root.png";
  // uishot runs in the background because it must stay up while xdotool finds and clicks its
  // window. With a zoom of 2 the click at (100, 120) lands on device pixel (50, 60). The capture
  // is repeated up to 100 times, since the mark may appear some time after the click. Reading the
  // root image at the click's own coordinates relies on the window sitting at the root's origin.
  const std::string script =
      uishot() + " --screen 240x320 --x11 --zoom 2 --demo gdi --tree " + shellQuote(dir.path() + "/tree.txt") +
      " & pid=$!\n"
      // The X window carries the caption of the active window, the demo's.
      "win=$(timeout 30 xdotool search --sync --name '^gdi$' | head -1)\n"
      "xdotool mousemove --window \"$win\" 100 120 click 1\n"
      "for i in $(seq 1 100); do\n"
      "  import -window root " + shellQuote(shot) + "\n"
      "  [ \"$(convert " + shellQuote(shot) + " -format '%[pixel:p{100,120}]' info:)\" = 'srgb(255,0,255)' ] && break\n"
      "  sleep 0.1\n"
      "done\n"
      "kill $pid\n";
  const std::string scriptPath = dir.path() + "/run.sh";
  test::writeHostFile(scriptPath, script);
  int status = -1;
  runCommand("xvfb-run -a -s '-screen 0 800x800x24' sh " + shellQuote(scriptPath) + " 2>&1", &status);
  EXPECT_EQ(pixelAt(shot, 100, 120), "srgb(255,0,255)") << "the click at (50, 60) on the device was marked";
  EXPECT_NE(pixelAt(shot, 20, 20), "srgb(0,0,0)") << "the demo fills the window, not the X root";
}

}  // namespace
}  // namespace zet::os
