// The dialog of the definition's custom pages on a headless screen, driven
// as a person drives it: text typed into an edit, a radio picked, a folder
// chosen with the browse button, Next kept by the page's script; and what
// the pages put into the installer variables reaching the installed log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/installed_product.h"
#include "scripting/lua_script_host.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/setup_process.h"
#include "tfUiUtils/soft_keyboard_dlg.h"
#include "tfUiUtils/theme.h"

namespace zet::test {
namespace {

constexpr char kInstaller[] = "fieldnotes-setup.exe";

// Two pages. The survey page asks for a job folder, which its next script
// wants filled in, and the units (two radios of one variable); the export
// page has a folder with a browse button, a field its activation script
// fills from the survey's answer, and a check box and a picture, elements
// the pages do not show.
constexpr char kPages[] =
    "<InstallerVariables>\n"
    " <InstallerVariable name=\"JOBDIR\" persistent=\"yes\">\n"
    "  <Definition platform=\"All\"></Definition>\n"
    " </InstallerVariable>\n"
    " <InstallerVariable name=\"UNITS\" persistent=\"yes\">\n"
    "  <Definition platform=\"All\">unitsMetric.radio</Definition>\n"
    " </InstallerVariable>\n"
    " <InstallerVariable name=\"EXPORTDIR\" persistent=\"yes\">\n"
    "  <Definition platform=\"All\">\\Data\\Export</Definition>\n"
    " </InstallerVariable>\n"
    " <InstallerVariable name=\"SOURCE\" persistent=\"yes\">\n"
    "  <Definition platform=\"All\"></Definition>\n"
    " </InstallerVariable>\n"
    "</InstallerVariables>\n"
    "<CustomPages>\n"
    " <CustomPage Name=\"Survey\" Title=\"Survey settings\" "
    "OnNextScript=\"function execEx() if TI_GetVariableValue('JOBDIR') == '' then return '1', 'no folder' end "
    "return '0', '' end\">\n"
    "  <LinearLayout Id=\"root\"><Components>\n"
    "   <TextView Id=\"intro\" MarginTop=\"2\" Text=\"Where &lt;ProgramName&gt; keeps the jobs\"/>\n"
    "   <EditBox Id=\"jobdir\" MarginTop=\"2\" Text=\"Job folder\" Variable=\"JOBDIR\" IsAPath=\"no\"/>\n"
    "   <TextView Id=\"units\" MarginTop=\"6\" Text=\"Units of measure\"/>\n"
    "   <LinearLayout Id=\"choice\" MarginLeft=\"4\"><Components>\n"
    "    <RadioButton Id=\"unitsMetric\" Text=\"Metric\" Variable=\"UNITS\"/>\n"
    "    <RadioButton Id=\"unitsImperial\" Text=\"Imperial\" Variable=\"UNITS\"/>\n"
    "   </Components></LinearLayout>\n"
    "  </Components></LinearLayout>\n"
    " </CustomPage>\n"
    " <CustomPage Name=\"Export\" Title=\"Export\" "
    "OnActivationScript=\"function exec() TI_SetVariableValue('SOURCE', TI_GetVariableValue('JOBDIR')) end\">\n"
    "  <LinearLayout Id=\"root\"><Components>\n"
    "   <TextView Id=\"about\" MarginTop=\"2\" Text=\"Finished jobs are copied to\"/>\n"
    "   <EditBox Id=\"export\" MarginTop=\"2\" Text=\"Export folder\" Variable=\"EXPORTDIR\" IsAPath=\"yes\"/>\n"
    "   <EditBox Id=\"source\" MarginTop=\"2\" Text=\"Jobs from\" Variable=\"SOURCE\"/>\n"
    "   <CheckBox Id=\"backup\" Text=\"Keep a backup\" Variable=\"BACKUP\"/>\n"
    "   <Picture Id=\"logo\" File=\"logo.png\"/>\n"
    "  </Components></LinearLayout>\n"
    " </CustomPage>\n"
    "</CustomPages>\n"
    "<CustomPagesSequence>[Prerequisites page]Survey;[Welcome page]Export;</CustomPagesSequence>\n";

CString variableValue(const model::InstalledProduct& record, const char16_t* name) {
  const auto variable = record.find(name);
  return variable ? variable->valueFor(model::kPlatformAll, model::kUserGeneral) : CString(u"(none)");
}

// The sample installer with the two pages, on a device with a screen of
// the size and the folder the export page starts from.
class CustomPageDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    makeStandardFolders(device_);
    std::filesystem::create_directories(device_.host("Data/Export"));
    makeInstaller(kPages);
  }

  // The sample installer with the pages given.
  void makeInstaller(const std::string& pages) {
    std::string data = readHostFile(testDataPath("../../samples/fieldapp") + "/data.xml");
    const std::string empty = " <CustomPages/>\n";
    const std::size_t at = data.find(empty);
    ASSERT_NE(std::string::npos, at);
    data.replace(at, empty.size(), pages);
    writeHostFile(work_.file("data.xml"), data);
    ASSERT_TRUE(makeSampleInstaller(device_.host(kInstaller), std::string(), {"--data", work_.file("data.xml")}));
  }

  SetupRun run(const std::string& name, const std::string& script) {
    return wizard_.run(device_, kInstaller, name, script);
  }
  std::string control(const std::string& shot, int id) const { return wizard_.control(shot, id); }

  TempDevice device_;
  TempDir work_;
  ScriptedWizard wizard_;
};

// The first Enter leaves the requirements page for the survey page, whose
// script keeps it while the job folder is empty. One tap on the job folder
// opens the soft keyboard; Backspace there corrects the text rather than
// going back, and Enter hands the text to the edit. Typed text is taken
// when the edit loses the focus. The browse button's folder fills the
// edit (up one level, then the OK key: Return would press Up again, where
// the ring is); Back and Next lay the page out again from the variables;
// what the pages took ends in the installed log.
TEST_F(CustomPageDlgTest, TypedAndChosenValuesReachTheInstalledLog) {
  useScreen(device_, "240x320");
  const SetupRun result =
      run("custom-page-walk",
          "key RETURN; shot SHOTS/survey.png; key RETURN; shot SHOTS/kept.png;"
          "tap 120 135; shot SHOTS/keyboard.png; chars \"\\\\Jobs\\\\Northx\"; key BACK; key RETURN;"
          "shot SHOTS/typed.png;"
          "tap 40 204; shot SHOTS/chosen.png; key RETURN; key RETURN; shot SHOTS/export.png;"
          "tap 190 160; shot SHOTS/folders.png; tap 55 68; tap 128 26; shot SHOTS/browsed.png;"
          "tap 60 300; shot SHOTS/welcome.png; key RETURN; shot SHOTS/again.png;"
          "key RETURN; key RETURN; key RETURN; key RETURN; key RETURN");
  ASSERT_EQ(0, result.status) << result.output << result.log;

  // The survey page as it opens: the path macro of the text expanded, the
  // empty folder, the radio of the variable's value checked.
  EXPECT_NE(std::string::npos, control("survey.png", 1006).find("text=\"Survey settings\""));
  EXPECT_NE(std::string::npos, control("survey.png", 9000).find("text=\"Where Field Notes keeps the jobs\""));
  EXPECT_NE(std::string::npos, control("survey.png", 9001).find("text=\"\" "));
  EXPECT_NE(std::string::npos, control("survey.png", 9004).find("text=\"Imperial\""));
  EXPECT_NE(std::string::npos, control("survey.png", 9004).find("checked=0"));
  EXPECT_NE(std::string::npos, control("survey.png", 9005).find("checked=1"));
  // Its next script answered "1": the page stays.
  EXPECT_NE(std::string::npos, control("kept.png", 1006).find("text=\"Survey settings\""));
  // The keyboard over the page, with the edit's (empty) text in its own.
  EXPECT_NE(std::string::npos, control("keyboard.png", ui::kKeyboardEditId).find("text=\"\" "));
  EXPECT_NE(std::string::npos, control("keyboard.png", 9001).find("text=\"\" "));
  EXPECT_NE(std::string::npos, control("typed.png", 9001).find("text=\"\\\\Jobs\\\\North\""));
  EXPECT_EQ(std::string(), control("typed.png", ui::kKeyboardEditId));
  EXPECT_NE(std::string::npos, control("typed.png", 1006).find("text=\"Survey settings\""));
  EXPECT_NE(std::string::npos, control("chosen.png", 9004).find("checked=1"));
  EXPECT_NE(std::string::npos, control("chosen.png", 9005).find("checked=0"));

  // The export page: the button sorts before its edit; the field the
  // activation script filled; the check box and the picture are not among
  // its controls.
  EXPECT_NE(std::string::npos, control("export.png", 1006).find("text=\"Export\""));
  EXPECT_NE(std::string::npos, control("export.png", 9001).find("text=\"...\""));
  EXPECT_NE(std::string::npos, control("export.png", 9002).find("text=\"\\\\Data\\\\Export\""));
  EXPECT_NE(std::string::npos, control("export.png", 9004).find("text=\"\\\\Jobs\\\\North\""));
  EXPECT_NE(std::string::npos, control("export.png", 9005).find("text=\"Jobs from\""));
  EXPECT_EQ(std::string(), control("export.png", 9006));
  // The log names what the page left out, once each.
  for (const char* leftOut : {"CheckBox \"backup\"", "Picture \"logo\""}) {
    const std::string line = std::string("Custom page \"Export\": the element ") + leftOut + " is not shown";
    const std::size_t at = result.log.find(line);
    EXPECT_NE(std::string::npos, at) << result.log;
    EXPECT_EQ(std::string::npos, result.log.find(line, at + 1)) << result.log;
  }
  EXPECT_NE(std::string::npos, wizard_.tree("folders.png").find("Dialog id=0 text=\"Select a folder\""));
  EXPECT_NE(std::string::npos, control("folders.png", 20077).find("text=\"\\\\Data\\\\Export\""));
  EXPECT_NE(std::string::npos, control("browsed.png", 9002).find("text=\"\\\\Data\""));
  EXPECT_NE(std::string::npos, control("welcome.png", 1006).find("Welcome"));
  EXPECT_NE(std::string::npos, control("again.png", 9002).find("text=\"\\\\Data\""));

  const std::string log = findInstalledLog(device_);
  ASSERT_FALSE(log.empty()) << result.log;
  EXPECT_TRUE(passesXmllint(log));
  const std::string text = readHostFile(log);
  model::InstalledProduct record;
  ASSERT_TRUE(record.load(std::vector<uint8_t>(text.begin(), text.end())));
  EXPECT_EQ(CString(u"\\Jobs\\North"), variableValue(record, u"JOBDIR"));
  EXPECT_EQ(CString(u"unitsImperial.radio"), variableValue(record, u"UNITS"));
  EXPECT_EQ(CString(u"\\Data"), variableValue(record, u"EXPORTDIR"));
  EXPECT_EQ(CString(u"\\Jobs\\North"), variableValue(record, u"SOURCE"));
}

// Every screen type lays both pages out in its content area: each control
// of the page stands inside the page, below its title and above Back and
// Next, and none overlaps another.
TEST_F(CustomPageDlgTest, BothPagesFitEveryScreen) {
  struct Rect {
    int left, top, right, bottom;
  };
  const auto rectOf = [](const std::string& line) {
    Rect r{};
    const std::size_t at = line.find(" rect=");
    if (at != std::string::npos) std::sscanf(line.c_str() + at, " rect=%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom);
    return r;
  };
  for (const char* screen : {"240x320", "320x240", "480x640", "640x480"}) {
    SCOPED_TRACE(screen);
    useScreen(device_, screen);
    const std::string name = std::string("custom-page-") + screen;
    // Where the job folder's edit is on this screen, then a run past it:
    // the tap opens the keyboard, whose Enter hands the text over.
    run(name, "key RETURN; shot SHOTS/survey.png; key ESCAPE; key SPACE");
    const Rect edit = rectOf(control("survey.png", 9001));
    ASSERT_GT(edit.right, edit.left);
    run(name, "key RETURN; shot SHOTS/survey.png; tap " + std::to_string((edit.left + edit.right) / 2) + " " +
                  std::to_string((edit.top + edit.bottom) / 2) +
                  "; chars \"\\\\Jobs\"; key RETURN; key RETURN; key RETURN; key RETURN; shot SHOTS/export.png;"
                  "key ESCAPE; key SPACE");
    for (const auto& [shot, count] : {std::pair<const char*, int>{"survey.png", 6}, {"export.png", 6}}) {
      SCOPED_TRACE(shot);
      const Rect title = rectOf(control(shot, 1006));
      const Rect back = rectOf(control(shot, 1008));
      ASSERT_GT(back.top, title.bottom);
      std::vector<Rect> rects;
      for (int id = 9000; id < 9000 + count; ++id) {
        const std::string line = control(shot, id);
        ASSERT_NE(std::string::npos, line.find("visible=1")) << id << " " << line;
        const Rect r = rectOf(line);
        EXPECT_GE(r.left, title.left) << line;
        EXPECT_LE(r.right, title.right) << line;
        EXPECT_GE(r.top, title.bottom) << line;
        EXPECT_LE(r.bottom, back.top) << line;
        EXPECT_GT(r.bottom - r.top, 10) << line;
        for (const Rect& other : rects) {
          EXPECT_TRUE(r.right <= other.left || other.right <= r.left || r.bottom <= other.top ||
                      other.bottom <= r.top)
              << line;
        }
        rects.push_back(r);
      }
      EXPECT_EQ(std::string(), control(shot, 9000 + count));
    }
  }
}

// A page script that would not end (after a box it shows): the wizard
// still draws, and Escape and Yes stop it at once and end the wizard; past
// its time limit it is stopped too, and the page stays. The log says which
// stopped it.
TEST_F(CustomPageDlgTest, PageScriptsEndWithTheCancelOrTheTimeLimit) {
  useScreen(device_, "240x320");
  struct Case {
    const char* name;
    const char* limitMs;
    const char* activation;
    const char* next;
    const char* steps;
    const char* logged;
  };
  const Case cases[] = {
      {"cancelled", "60000", "function exec() TI_MessageBox('Counting forever') while true do end end", "",
       "key RETURN; box; shot SHOTS/box.png; key RETURN; wait 300; shot SHOTS/running.png; key ESCAPE;"
       " shot SHOTS/asked.png; key SPACE",
       "The activation script of custom page Survey failed: Script stopped: "},
      // No box first: the busy indicator comes up over the page (after its
      // three seconds without a sign of the wizard), and the keys still
      // reach the wizard.
      {"cancelled-busy", "600000", "function exec() while true do end end", "",
       "key RETURN; script; wait 5000; shot SHOTS/busy.png; key ESCAPE; box; shot SHOTS/asked.png; key SPACE",
       "The activation script of custom page Survey failed: Script stopped: "},
      {"time-limit", "1500", "", "function exec() while true do end end",
       "key RETURN; key RETURN; wait 2500; shot SHOTS/kept.png; key ESCAPE; key SPACE",
       "The next script of custom page Survey failed: Script stopped: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv(scripting::kScriptTimeLimitVariable, c.limitMs, 1);
    makeInstaller(std::string("<CustomPages>\n"
                              " <CustomPage Name=\"Survey\" Title=\"Survey settings\" OnActivationScript=\"") +
                  c.activation + "\" OnNextScript=\"" + c.next + "\">\n"
                  "  <LinearLayout Id=\"root\"><Components><TextView Id=\"intro\" Text=\"Counting\"/></Components>"
                  "</LinearLayout>\n"
                  " </CustomPage>\n"
                  "</CustomPages>\n"
                  "<CustomPagesSequence>[Prerequisites page]Survey;</CustomPagesSequence>\n");
    const SetupRun result = run(std::string("endless-page-script-") + c.name, c.steps);
    unsetenv(scripting::kScriptTimeLimitVariable);
    const std::size_t logged = result.log.find(c.logged);
    ASSERT_NE(std::string::npos, logged) << result.log;
    const std::string reason = result.log.substr(logged, result.log.find('\n', logged) - logged);
    EXPECT_NE(0, result.status);
    const std::string name(c.name);
    if (name == "cancelled") {
      EXPECT_NE(std::string::npos, wizard_.tree("box.png").find("Counting forever"));
      EXPECT_NE(std::string::npos, control("running.png", 1006).find("Survey settings"));
    } else if (name == "cancelled-busy") {
      const std::string busy = wizard_.tree("busy.png");
      const std::size_t indicator = busy.find("ZetWaitCursor");
      ASSERT_NE(std::string::npos, indicator) << busy;
      EXPECT_NE(std::string::npos, busy.substr(indicator, busy.find('\n', indicator) - indicator).find("visible=1"))
          << busy;
    }
    if (name != "time-limit") {
      EXPECT_NE(std::string::npos, reason.find("the script was stopped because its run was cancelled")) << reason;
      EXPECT_NE(std::string::npos, wizard_.tree("asked.png").find("Are you sure you want to exit"));
    } else {
      EXPECT_NE(std::string::npos, reason.find("the script ran longer than 1500 ms")) << reason;
      EXPECT_NE(std::string::npos, control("kept.png", 1006).find("Survey settings"));
    }
  }
}

// The style word of a control line of a dump.
unsigned long styleOf(const std::string& line) {
  const std::size_t at = line.find(" style=");
  return at == std::string::npos ? 0 : std::stoul(line.substr(at + 7, 10), nullptr, 16);
}

std::string centreOf(const std::string& line) {
  int left = 0, top = 0, right = 0, bottom = 0;
  const std::size_t at = line.find(" rect=");
  if (at != std::string::npos) std::sscanf(line.c_str() + at, " rect=%d,%d,%d,%d", &left, &top, &right, &bottom);
  return std::to_string((left + right) / 2) + " " + std::to_string((top + bottom) / 2);
}

// The export page's browse button opens the toolkit's file dialog on the
// export folder, in the screen's own scale. A press held on a folder opens
// the file list's menu, whose Delete asks (No is the default) and removes
// the folder on Yes; the places
// menu offers the storage card; a new folder is named in the list and
// entered, and the folder chosen fills the page's edit. The template's
// radios of the survey page and the check box of the exit question's box
// are the toolkit's buttons.
TEST_F(CustomPageDlgTest, TheBrowseButtonsFileDialogHoldsPlacesAndNewFolders) {
  useScreen(device_, "240x320");
  for (const char* folder : {"Alpha", "Beta"}) std::filesystem::create_directories(device_.host("Data/Export/") + folder);
  for (int i = 10; i < 24; ++i) std::filesystem::create_directories(device_.host("Data/Export/Site " + std::to_string(i)));
  std::filesystem::create_directories(device_.host("Storage Card"));
  // The tap on the job folder opens the keyboard, whose Enter hands it the text.
  const std::string toExport = "key RETURN; shot SHOTS/survey.png; tap 120 135; chars \"\\\\Jobs\"; key RETURN; key RETURN;"
                               " key RETURN; key RETURN; shot SHOTS/export.png;";
  run("file-dialog-places", toExport + "key ESCAPE; key SPACE");
  const std::string browse = centreOf(control("export.png", 9001));
  run("file-dialog-places", toExport + "tap " + browse + "; shot SHOTS/folders.png; key ESCAPE; key ESCAPE; key SPACE");
  const std::string list = control("folders.png", 20094);
  ASSERT_NE(std::string::npos, list.find("visible=1")) << wizard_.tree("folders.png");
  int left = 0, top = 0, right = 0, bottom = 0;
  std::sscanf(list.c_str() + list.find(" rect="), " rect=%d,%d,%d,%d", &left, &top, &right, &bottom);
  const std::string firstRow = std::to_string(left + 30) + " " + std::to_string(top + 10);
  const SetupRun result = run(
      "file-dialog-places",
      toExport + "tap " + browse + "; shot SHOTS/folders.png; hold " + firstRow + " 800; shot SHOTS/menu.png;"
      "key DOWN; key DOWN; key DOWN; key RETURN; shot SHOTS/confirm.png; key LEFT; key RETURN; shot SHOTS/deleted.png;"
      "tap " + centreOf(control("folders.png", 20000)) + "; shot SHOTS/places.png; key DOWN; key DOWN; key DOWN;"
      "key DOWN; key RETURN; shot SHOTS/card.png; tap " + centreOf(control("folders.png", 20002)) +
      "; shot SHOTS/naming.png; chars \"Reports\"; key RETURN; shot SHOTS/named.png; key RETURN; shot SHOTS/chosen.png;"
      "key ESCAPE; shot SHOTS/question.png; key SPACE");
  EXPECT_NE(std::string::npos, result.log.find("Menu 33700 \"Delete\"")) << result.log;

  // Many folders on a small screen: the list scrolls; the survey page's
  // radios and the question's check box are drawn by the toolkit.
  EXPECT_NE(0ul, styleOf(control("folders.png", 20094)) & 0x00200000ul) << control("folders.png", 20094);
  for (int radio : {9004, 9005}) EXPECT_EQ(0xBul, styleOf(control("survey.png", radio)) & 0xF) << radio;
  EXPECT_EQ(0xBul, styleOf(control("question.png", 20079)) & 0xF);

  // The held press: the menu is up and the folder under it is selected in
  // the theme's colour.
  EXPECT_NE(std::string::npos, wizard_.tree("menu.png").find("#32768")) << wizard_.tree("menu.png");
  EXPECT_EQ(std::string::npos, wizard_.tree("folders.png").find("#32768"));
  EXPECT_NE(std::string::npos, wizard_.tree("confirm.png").find("Delete \\\"Alpha\\\"?"));
  EXPECT_FALSE(std::filesystem::exists(device_.host("Data/Export/Alpha")));
  EXPECT_TRUE(std::filesystem::exists(device_.host("Data/Export/Beta")));
  const os::COLORREF selected = ui::getThemeColor(11);
  char expected[32];
  std::snprintf(expected, sizeof expected, "srgb(%u,%u,%u)", selected & 0xFF, (selected >> 8) & 0xFF,
                (selected >> 16) & 0xFF);
  EXPECT_EQ(expected, runCommand("convert " + shellQuote(wizardShotFolder("file-dialog-places") + "/menu.png") +
                                 " -format '%[pixel:p{" + std::to_string(right - 24) + "," + std::to_string(top + 4) +
                                 "}]' info:"));

  // The places menu, the card, the new folder and the choice.
  EXPECT_NE(std::string::npos, wizard_.tree("places.png").find("#32768"));
  EXPECT_NE(std::string::npos, control("card.png", 20077).find("text=\"\\\\Storage Card\""));
  EXPECT_NE(std::string::npos, wizard_.tree("naming.png").find("Edit id=0 text=\"New Folder\""))
      << "the new folder's name is edited in the list";
  EXPECT_NE(std::string::npos, control("named.png", 20077).find("Reports")) << control("named.png", 20077);
  EXPECT_TRUE(std::filesystem::is_directory(device_.host("Storage Card/Reports")));
  EXPECT_NE(std::string::npos, control("chosen.png", 9002).find("text=\"\\\\Storage Card\\\\Reports\""))
      << control("chosen.png", 9002);
}

// The folder dialog, left with Cancel or with OK, does not leave the busy
// indicator asked for: seconds later, after a tap on the page, nothing
// covers it and Next goes on to the next page. The ring is back on the
// browse button, where Return opens the dialog again.
TEST_F(CustomPageDlgTest, ThePageTakesNextAfterTheFolderDialog) {
  useScreen(device_, "240x320");
  const std::string toExport = "key RETURN; tap 120 135; chars \"\\\\Jobs\"; key RETURN; key RETURN;"
                               " key RETURN; key RETURN; shot SHOTS/export.png;";
  run("folder-dialog-then-next", toExport + "key ESCAPE; key SPACE");
  const std::string browse = centreOf(control("export.png", 9001));
  const std::string next = centreOf(control("export.png", 1009));
  for (const char* leave : {"ESCAPE", "RETURN"}) {
    SCOPED_TRACE(leave);
    const SetupRun result =
        run("folder-dialog-then-next", toExport + "tap " + browse + "; shot SHOTS/dialog.png; key " + leave +
                                           "; tap 120 250; wait 3500; shot SHOTS/later.png; tap " + next + ";"
                                           " shot SHOTS/next.png; key ESCAPE; key SPACE");
    EXPECT_NE(std::string::npos, wizard_.tree("dialog.png").find("text=\"Select a folder\""));
    EXPECT_EQ(std::string::npos, wizard_.tree("later.png").find("ZetWaitCursor")) << wizard_.tree("later.png");
    EXPECT_NE(std::string::npos, control("later.png", 9001).find("focus=1")) << control("later.png", 9001);
    EXPECT_NE(std::string::npos, control("next.png", 1006).find("text=\"Destination selection\""))
        << wizard_.tree("next.png") << result.output;
  }
}

}  // namespace
}  // namespace zet::test
