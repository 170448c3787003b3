// uishot showing a dialog of a resource module: the tree dump, the PNG and
// the value the dialog ended with.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace zet::os {
namespace {

using test::runCommand;
using test::shellQuote;

std::string uishot() { return std::string(ZET_BIN_DIR) + "/uishot"; }

TEST(UishotDialog, ShowsTheControlsDemoPerScreenTypeAndReportsTheEnd) {
  test::TempDir dir;
  const std::string png = dir.path() + "/shot.png";
  const std::string tree = dir.path() + "/tree.txt";
  struct Case {
    const char* screen;
    const char* script;
    const char* printed;
    const char* dialogLine;
  };
  for (const Case& c : {Case{"240x320", "key TAB", "EndDialog: none", "Dialog id=0 text=\"Controls\" rect=0,0,240,320"},
                        Case{"320x240", "key TAB; key RETURN", "EndDialog: 1", "Dialog id=0 text=\"Controls\" rect=0,0,320,240"},
                        Case{"240x320", "key ESCAPE", "EndDialog: 2", "Dialog id=0 text=\"Controls\""}}) {
    int status = -1;
    const std::string out = runCommand(uishot() + " --screen " + c.screen + " --module demo --dialog 200 --script " +
                                           shellQuote(c.script) + " --png " + shellQuote(png) + " --tree " +
                                           shellQuote(tree) + " 2>/dev/null",
                                       &status);
    ASSERT_EQ(status, 0) << c.screen;
    EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    // The outputs show the dialog as it was before the step that ended it.
    const std::string dump = test::readHostFile(tree);
    EXPECT_NE(dump.find(c.dialogLine), std::string::npos) << dump;
    EXPECT_EQ(runCommand("identify -format '%wx%h' " + shellQuote(png)), c.screen);
  }
  int status = -1;
  runCommand(uishot() + " --screen 240x320 --module nothing --dialog 200 2>/dev/null", &status);
  EXPECT_EQ(status, 2);
  runCommand(uishot() + " --screen 240x320 --module demo --dialog 4711 2>/dev/null", &status);
  EXPECT_EQ(status, 2);
}

// A page of the wizard is a child dialog: it shows inside a window that
// covers the screen, laid out from its template.
TEST(UishotDialog, ShowsAChildTemplateInsideAScreenWindow) {
  test::TempDir dir;
  const std::string tree = dir.path() + "/tree.txt";
  int status = -1;
  const std::string out = runCommand(uishot() + " --screen 240x320 --module wizard --dialog 31301 --tree " +
                                         shellQuote(tree) + " 2>/dev/null",
                                     &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("EndDialog: none"), std::string::npos) << out;
  const std::string dump = test::readHostFile(tree);
  EXPECT_EQ(dump.rfind("Static id=0 text=\"\" rect=0,0,240,320 ", 0), 0u) << dump;
  EXPECT_NE(dump.find("\n  Dialog id=0 text=\"\" rect=0,0,240,"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\n    Button id=1009 text=\"Next\""), std::string::npos) << dump;
}

}  // namespace
}  // namespace zet::os
