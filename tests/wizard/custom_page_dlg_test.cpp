// The dialog of the definition's custom pages on a headless screen, driven
// as a person drives it: text typed into an edit, a radio picked, a folder
// chosen with the browse button, Next kept by the page's script; and what
// the pages put into the installer variables reaching the installed log.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "model/installed_product.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/setup_process.h"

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
    std::string data = readHostFile(testDataPath("../../samples/fieldapp") + "/data.xml");
    const std::string empty = " <CustomPages/>\n";
    const std::size_t at = data.find(empty);
    ASSERT_NE(std::string::npos, at);
    data.replace(at, empty.size(), kPages);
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
// script keeps it while the job folder is empty. Typed text is taken when
// the edit loses the focus (Enter in it moves on to the radios); Backspace
// there corrects the text rather than going back. The browse button's
// folder fills the edit; Back and Next lay the page out again from the
// variables; what the pages took ends in the installed log.
TEST_F(CustomPageDlgTest, TypedAndChosenValuesReachTheInstalledLog) {
  useScreen(device_, "240x320");
  const SetupRun result =
      run("custom-page-walk",
          "key RETURN; shot SHOTS/survey.png; key RETURN; shot SHOTS/kept.png;"
          "tap 120 135; chars \"\\\\Jobs\\\\Northx\"; key BACK; key RETURN; shot SHOTS/typed.png;"
          "tap 40 204; shot SHOTS/chosen.png; key RETURN; key RETURN; shot SHOTS/export.png;"
          "tap 190 160; shot SHOTS/folders.png; tap 55 68; key RETURN; shot SHOTS/browsed.png;"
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
  EXPECT_NE(std::string::npos, control("typed.png", 9001).find("text=\"\\\\Jobs\\\\North\""));
  EXPECT_NE(std::string::npos, control("typed.png", 9001).find("focus=0"));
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
    // Where the job folder's edit is on this screen, then a run past it.
    run(name, "key RETURN; shot SHOTS/survey.png; key ESCAPE; key SPACE");
    const Rect edit = rectOf(control("survey.png", 9001));
    ASSERT_GT(edit.right, edit.left);
    run(name, "key RETURN; shot SHOTS/survey.png; tap " + std::to_string((edit.left + edit.right) / 2) + " " +
                  std::to_string((edit.top + edit.bottom) / 2) +
                  "; chars \"\\\\Jobs\"; key RETURN; key RETURN; key RETURN; shot SHOTS/export.png; key ESCAPE;"
                  "key SPACE");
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

}  // namespace
}  // namespace zet::test
