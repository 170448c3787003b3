// The soft keyboard in the installer: a page whose only field is a folder
// with its browse button, driven on the headless screen as a person does.
// A tap on the field opens the keyboard; its key taps stay out of the log,
// the frame's keys do not; and the names confirmed in the text input
// dialog come back on the keyboard's suggestion keys at the next prompt.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/setup_process.h"
#include "tfUiUtils/file_dialog.h"
#include "tfUiUtils/soft_keyboard.h"
#include "tfUiUtils/soft_keyboard_dlg.h"
#include "tfUiUtils/text_input_dlg.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes-setup.exe";

constexpr char kPage[] =
    "<InstallerVariables>\n"
    " <InstallerVariable name=\"EXPORTDIR\" persistent=\"yes\">\n"
    "  <Definition platform=\"All\">\\Data\\Export</Definition>\n"
    " </InstallerVariable>\n"
    "</InstallerVariables>\n"
    "<CustomPages>\n"
    " <CustomPage Name=\"Export\" Title=\"Export\">\n"
    "  <LinearLayout Id=\"root\"><Components>\n"
    "   <EditBox Id=\"export\" MarginTop=\"2\" Text=\"Export folder\" Variable=\"EXPORTDIR\" IsAPath=\"yes\"/>\n"
    "  </Components></LinearLayout>\n"
    " </CustomPage>\n"
    "</CustomPages>\n"
    "<CustomPagesSequence>[Prerequisites page]Export;</CustomPagesSequence>\n";

// The line of the first window with that text in a dump; empty without one.
std::string lineWithText(const std::string& dump, const std::string& text) {
  const std::size_t at = dump.find(" text=\"" + text + "\" ");
  if (at == std::string::npos) return std::string();
  const std::size_t start = dump.rfind('\n', at);
  return dump.substr(start == std::string::npos ? 0 : start + 1, dump.find('\n', at) - start);
}

class SoftKeyboardProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    makeStandardFolders(device_);
    fs::create_directories(device_.host("Data/Export"));
    std::string data = readHostFile(testDataPath("../../samples/fieldapp") + "/data.xml");
    const std::string empty = " <CustomPages/>\n";
    const std::size_t at = data.find(empty);
    ASSERT_NE(std::string::npos, at);
    data.replace(at, empty.size(), kPage);
    writeHostFile(work_.file("data.xml"), data);
    ASSERT_TRUE(makeSampleInstaller(device_.host(kInstaller), std::string(), {"--data", work_.file("data.xml")}));
    useScreen(device_, "240x320");
  }

  SetupRun run(const std::string& steps) { return wizard_.run(device_, kInstaller, "soft-keyboard", steps); }

  // Plays the steps and gives where the control then is, for the next run
  // to tap it: the layouts are the templates', not the test's.
  std::string find(const std::string& steps, int id) {
    run(steps + "; shot SHOTS/find.png");
    return dumpLineCentre(wizard_.control("find.png", id));
  }
  std::string findText(const std::string& steps, const std::string& text) {
    run(steps + "; shot SHOTS/find.png");
    return dumpLineCentre(lineWithText(wizard_.tree("find.png"), text));
  }

  TempDevice device_;
  TempDir work_;
  ScriptedWizard wizard_;
};

TEST_F(SoftKeyboardProcessTest, ATapOnTheFieldOpensTheKeyboardWhoseKeysAreNotLogged) {
  const std::string page = "key RETURN";
  const std::string field = findText(page, "\\\\Data\\\\Export");
  ASSERT_FALSE(field.empty());
  const std::string keyA = find(page + "; tap " + field, ui::kKeyA);
  ASSERT_FALSE(keyA.empty());
  // The frame's menu key, then the field; on the keyboard "a" and Enter.
  const SetupRun result = run(page + "; tap 20 25; key ESCAPE; tap " + field + "; shot SHOTS/keyboard.png; key END;" +
                              "tap " + keyA + "; key RETURN; shot SHOTS/typed.png; key ESCAPE; key SPACE");
  EXPECT_NE(std::string::npos, wizard_.control("keyboard.png", ui::kKeyboardEditId).find("visible=1"));
  EXPECT_NE(std::string::npos, wizard_.control("keyboard.png", ui::kKeyA).find("visible=1"));
  EXPECT_FALSE(lineWithText(wizard_.tree("typed.png"), "\\\\Data\\\\Exporta").empty());
  const std::vector<std::string> lines = logLines(result.log);
  const auto logged = [&](const std::string& prefix) {
    for (const std::string& line : lines) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(logged("Button 36069 ")) << result.log;
  EXPECT_FALSE(logged("Button " + std::to_string(ui::kKeyA) + " ")) << result.log;
}

// The keyboard and a drop-down list keep the busy indicator away while
// they are up and give back only a request that stood: on a page that
// then waits for the user it stays away, also after a key that is no
// paint (the indicator takes such a message for work).
TEST_F(SoftKeyboardProcessTest, TheBusyIndicatorStaysAwayFromAPageThatWaitsForTheUser) {
  const std::string page = "key RETURN";
  const std::string field = findText(page, "\\\\Data\\\\Export");
  ASSERT_FALSE(field.empty());
  // Enter in the field moves on to the next control, then to the next pages.
  const std::string destination = page + "; tap " + field + "; key RETURN; key SHIFT; wait 4000; shot SHOTS/after-keyboard.png;"
                                   " key RETURN; key RETURN; wait 300; key RETURN; wait 300";
  const std::string storages = find(destination, 1058);
  ASSERT_FALSE(storages.empty());
  run(destination + "; tap " + storages + "; shot SHOTS/list.png; key RETURN; key SHIFT; wait 4000; shot SHOTS/after-list.png;"
      " key ESCAPE; key SPACE");
  EXPECT_NE(std::string::npos, wizard_.tree("list.png").find("ComboLBox id=0 text=\"\" rect=")) << wizard_.tree("list.png");
  for (const char* shot : {"after-keyboard.png", "after-list.png"}) {
    EXPECT_EQ(std::string::npos, wizard_.tree(shot).find("ZetWaitCursor")) << shot << "\n" << wizard_.tree(shot);
  }
}

// The first prompt's name is typed on the keyboard and confirmed; the
// second prompt's keyboard offers it for the first letters.
TEST_F(SoftKeyboardProcessTest, TheSuggestionKeysOfferTheNameConfirmedAtTheLastPrompt) {
  std::string steps = "key RETURN";
  const std::string browse = findText(steps, "...");
  ASSERT_FALSE(browse.empty());
  steps += "; tap " + browse;
  const std::string newFolder = find(steps, ui::kFileDlgNewFolder);
  ASSERT_FALSE(newFolder.empty());
  // The new folder's name is edited in the list; a tap on it asks for it
  // in the text input dialog.
  const std::string label = findText(steps + "; tap " + newFolder, "New Folder");
  ASSERT_FALSE(label.empty());
  steps += "; tap " + newFolder + "; tap " + label;
  const std::string name = find(steps, ui::kTextInputEditId);
  ASSERT_FALSE(name.empty());
  // The keyboard starts with the proposed name, the cursor where the tap was.
  std::string erase;
  for (int i = 0; i < 10; ++i) erase += "; key BACK";
  steps += "; tap " + name + erase + "; chars \"Northing\"; key RETURN; shot SHOTS/named.png; key RETURN";
  steps += "; tap " + newFolder + "; tap " + label + "; tap " + name + erase + "; chars \"no\"; shot SHOTS/suggested.png";
  // The runs that looked for the controls ended while a new folder was
  // being named; the last run starts without it.
  fs::remove_all(device_.host("Data/Export/New Folder"));
  const SetupRun result = run(steps + "; key ESCAPE; key ESCAPE; key ESCAPE; key ESCAPE; key SPACE");

  EXPECT_NE(std::string::npos, wizard_.control("named.png", ui::kTextInputEditId).find("text=\"Northing\""))
      << wizard_.tree("named.png") << result.output;
  EXPECT_TRUE(fs::is_directory(device_.host("Data/Export/Northing"))) << result.log;
  EXPECT_NE(std::string::npos, wizard_.control("suggested.png", ui::kKeySuggestion1).find("text=\"Northing\""))
      << wizard_.tree("suggested.png");
  EXPECT_NE(std::string::npos, wizard_.control("suggested.png", ui::kKeySuggestion1).find("visible=1"));
  EXPECT_NE(std::string::npos, wizard_.control("suggested.png", ui::kKeySuggestion1 + 1).find("visible=0"));
}

}  // namespace
}  // namespace zet::test
