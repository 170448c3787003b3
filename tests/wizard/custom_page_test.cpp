// Custom pages of the definition: their handler, which the wizard's page
// dialog drives and which lets a run without the wizard pass, the layout of
// their elements, their scripts, and the values they put into installer
// variables and, through them, into the installed log.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "engine/page_sequence.h"
#include "model/installed_product.h"
#include "platform/file_operations.h"
#include "tests/engine/engine_harness.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/setup_process.h"
#include "wizard/custom_page.h"
#include "wizard/page_handlers.h"

namespace zet::wizard {
namespace {

using engine::EngineHarness;
using engine::FixtureFeature;

// Two pages: one with an edit and its browse button, two radios of one
// variable, an edit of a variable that is not persistent, and a check box
// and a picture the layout model does not know; one that its next script
// never lets the user leave. The scripts sit in XML attributes, so they use
// single quotes and one line.
constexpr char kPages[] =
    "<InstallerVariables>\n"
    " <InstallerVariable name=\"JOBDIR\" persistent=\"yes\">\n"
    "  <Definition platform=\"All\">\\Storage Card\\Jobs</Definition>\n"
    " </InstallerVariable>\n"
    " <InstallerVariable name=\"UNITS\" persistent=\"yes\">\n"
    "  <Definition platform=\"All\">unitsMetric.radio</Definition>\n"
    " </InstallerVariable>\n"
    " <InstallerVariable name=\"REMARK\" persistent=\"no\">\n"
    "  <Definition platform=\"All\">none</Definition>\n"
    " </InstallerVariable>\n"
    "</InstallerVariables>\n"
    "<CustomPages>\n"
    " <CustomPage Name=\"Survey\" Title=\"Survey settings\" TargetPlatMask=\"All\" SupportedModes=\"255\" "
    "OnActivationScript=\"\" OnBackScript=\"\" "
    "OnNextScript=\"function execEx() if TI_GetVariableValue('JOBDIR') == '' then return '1', 'no folder' end "
    "return '0', '' end\">\n"
    "  <LinearLayout Id=\"root\" IsVertical=\"yes\"><Components>\n"
    "   <TextView Id=\"intro\" MarginTop=\"2\" MarginLeft=\"2\" MarginRight=\"2\" Text=\"Jobs of &lt;ProgramName&gt;\"/>\n"
    "   <EditBox Id=\"jobdir\" MarginTop=\"2\" MarginLeft=\"2\" MarginRight=\"2\" Text=\"Job folder\" "
    "Variable=\"JOBDIR\" IsAPath=\"yes\"/>\n"
    "   <LinearLayout Id=\"units\" IsVertical=\"no\"><Components>\n"
    "    <RadioButton Id=\"unitsMetric\" Text=\"Metric\" Variable=\"UNITS\"/>\n"
    "    <RadioButton Id=\"unitsImperial\" Text=\"Imperial\" Variable=\"UNITS\"/>\n"
    "   </Components></LinearLayout>\n"
    "   <CheckBox Id=\"backup\" Text=\"Keep a backup\" Variable=\"BACKUP\"/>\n"
    "   <Picture Id=\"logo\" File=\"logo.png\"/>\n"
    "   <EditBox Id=\"zremark\" Text=\"Remark\" Variable=\"REMARK\"/>\n"
    "  </Components></LinearLayout>\n"
    " </CustomPage>\n"
    " <CustomPage Name=\"Confirm\" Title=\"Confirm\" OnNextScript=\"function execEx() return '1', 'stay' end\">\n"
    "  <LinearLayout Id=\"root\"><Components>\n"
    "   <TextView Id=\"hidden\" MarginTop=\"500\" Text=\"never shown\"/>\n"
    "   <TextView Id=\"after\" Text=\"Ready\"/>\n"
    "   <TextView Id=\"huge\" MarginLeft=\"2147483647\" MarginRight=\"2147483647\" Text=\"too wide\"/>\n"
    "   <TextView Id=\"wide\" MarginLeft=\"-40\" Text=\"inside\"/>\n"
    "  </Components></LinearLayout>\n"
    " </CustomPage>\n"
    "</CustomPages>\n"
    "<CustomPagesSequence>[Prerequisites page]Survey;[Welcome page]Confirm;</CustomPagesSequence>\n";

CString variableValue(const model::InstallerVariableList& variables, const char16_t* name) {
  const auto variable = variables.find(name);
  return variable ? variable->valueFor(model::kPlatformAll, model::kUserGeneral) : CString(u"(none)");
}

class CustomPageTest : public EngineHarness {
 protected:
  void SetUp() override {
    engine::writeTree(program_, {{"survey.exe", "program"}});
    engine::InstallerOptions options;
    options.silent = true;
    options.liveUpdate = false;
    buildPackage({FixtureFeature("Program", program_)}, options, kPages);
  }

  std::unique_ptr<CustomPage> page(const char16_t* name) {
    return std::make_unique<CustomPage>(*installer_, installer_->definition().findCustomPageByName(name));
  }

  test::TempDir work_;
  const std::string program_ = work_.file("program");
};

// The factory gives the custom page kinds of the run their page; the
// run's page list holds both, each before the standard page that follows
// its anchor.
TEST_F(CustomPageTest, TheFactoryMakesTheHandlerOfEachCustomPageKind) {
  engine::PageSequence& sequence = installer_->pageSequence();
  sequence.build(engine::kModeNewInstallation);
  ASSERT_TRUE(sequence.getPageHandler(engine::kFirstCustomPage));
  for (const auto& [kind, title] : {std::pair<int32_t, const char16_t*>{engine::kFirstCustomPage, u"Survey settings"},
                                    {engine::kFirstCustomPage + 1, u"Confirm"}}) {
    auto handler = createPageHandler(*installer_, kind);
    ASSERT_TRUE(handler) << kind;
    EXPECT_EQ(CString(u"Custom page"), handler->getName());
    auto* custom = dynamic_cast<CustomPage*>(handler.get());
    ASSERT_TRUE(custom);
    EXPECT_EQ(CString(title), custom->title());
    // Unattended, Next passes whatever the page's script would say.
    EXPECT_TRUE(handler->isReady());
    EXPECT_TRUE(handler->canGoBack());
    EXPECT_TRUE(handler->onNext());
  }
  // A kind the list does not hold gets a page that shows nothing.
  auto empty = createPageHandler(*installer_, engine::kLastCustomPage);
  ASSERT_TRUE(empty);
  auto* custom = static_cast<CustomPage*>(empty.get());
  EXPECT_FALSE(custom->activate(ui::kScreenPpc));
  EXPECT_TRUE(custom->onNext());
}

TEST_F(CustomPageTest, LayoutGivesRecordsAndControlsInKeyOrder) {
  auto survey = page(u"Survey");
  ASSERT_TRUE(survey->definition());
  // The check box and the picture are not part of the model.
  EXPECT_EQ(4, survey->definition()->getRootComponent()->childCount());
  ASSERT_TRUE(survey->layout(os::RECT{0, 0, 156, 140}, 1, 1));

  struct Expected {
    const char16_t* key;
    int32_t kind;
    os::RECT rect;
    const char16_t* associated;
  };
  const std::vector<Expected> records = {
      {u"intro.static", kControlStatic, {2, 2, 154, 12}, u""},
      {u"jobdir.button", kControlBrowse, {110, 40, 154, 56}, u"jobdir.edit"},
      {u"jobdir.edit", kControlEdit, {2, 26, 154, 38}, u"JOBDIR"},
      {u"jobdir.static", kControlStatic, {2, 14, 154, 24}, u""},
      {u"unitsImperial.radio", kControlRadio, {0, 70, 156, 84}, u"UNITS"},
      {u"unitsMetric.radio", kControlRadio, {0, 56, 156, 70}, u"UNITS"},
      {u"zremark.edit", kControlEdit, {0, 96, 156, 108}, u"REMARK"},
      {u"zremark.static", kControlStatic, {0, 84, 156, 94}, u""},
  };
  ASSERT_EQ(records.size(), survey->layoutModel().records().size());
  for (const Expected& expected : records) {
    const ControlRecord* record = survey->layoutModel().find(expected.key);
    ASSERT_TRUE(record) << core::toUtf8(expected.key);
    EXPECT_EQ(expected.kind, survey->recordKind(expected.key));
    EXPECT_EQ(CString(expected.associated), survey->associatedName(expected.key));
    EXPECT_EQ(expected.rect.left, record->left) << core::toUtf8(expected.key);
    EXPECT_EQ(expected.rect.top, record->top) << core::toUtf8(expected.key);
    EXPECT_EQ(expected.rect.right, record->right) << core::toUtf8(expected.key);
    EXPECT_EQ(expected.rect.bottom, record->bottom) << core::toUtf8(expected.key);
  }
  EXPECT_EQ(CString(u"Jobs of ") + installer_->getProgramName(), survey->layoutModel().find(u"intro.static")->text);
  EXPECT_EQ(CString(u"..."), survey->layoutModel().find(u"jobdir.button")->text);

  // The edit of a variable that is not persistent is left out; the button
  // sorts before its edit and gets the lower id; the radios of one
  // variable form one group, which the control after them ends.
  const std::vector<CustomPageControl> controls = survey->controls();
  const std::vector<std::pair<const char16_t*, bool>> order = {
      {u"intro.static", false},       {u"jobdir.button", false},     {u"jobdir.edit", false},
      {u"jobdir.static", false},      {u"unitsImperial.radio", true}, {u"unitsMetric.radio", false},
      {u"zremark.static", true}};
  ASSERT_EQ(order.size(), controls.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(CString(order[i].first), controls[i].key);
    EXPECT_EQ(kFirstCustomControlId + static_cast<int32_t>(i), controls[i].id);
    EXPECT_EQ(order[i].second, controls[i].startsGroup) << core::toUtf8(order[i].first);
    EXPECT_EQ(controls[i].key, survey->keyOfControl(controls[i].id));
  }
  EXPECT_EQ(CString(u"\\Storage Card\\Jobs"), controls[2].text);
  EXPECT_FALSE(controls[4].checked);
  EXPECT_TRUE(controls[5].checked);
  EXPECT_EQ(CString(), survey->keyOfControl(8999));
  EXPECT_EQ(CString(), survey->keyOfControl(kFirstCustomControlId + 7));

  // Twice the unit doubles every measure; an element whose margins leave
  // no room vanishes and the next one takes its place.
  ASSERT_TRUE(survey->layout(os::RECT{0, 0, 312, 280}, 2, 2));
  EXPECT_EQ(220, survey->layoutModel().find(u"jobdir.button")->left);
  EXPECT_EQ(112, survey->layoutModel().find(u"unitsMetric.radio")->top);
  auto confirm = page(u"Confirm");
  ASSERT_TRUE(confirm->activate(ui::kScreenQvga));
  EXPECT_FALSE(confirm->layoutModel().find(u"hidden.static"));
  ASSERT_TRUE(confirm->layoutModel().find(u"after.static"));
  EXPECT_EQ(0, confirm->layoutModel().find(u"after.static")->top);
  // Margins beyond any size vanish, at any unit; a negative one keeps the
  // element inside its rectangle.
  for (int32_t unit : {1, 3}) {
    ASSERT_TRUE(confirm->layout(os::RECT{0, 0, 200, 200}, unit, unit));
    EXPECT_FALSE(confirm->layoutModel().find(u"huge.static")) << unit;
    ASSERT_TRUE(confirm->layoutModel().find(u"wide.static")) << unit;
    EXPECT_EQ(0, confirm->layoutModel().find(u"wide.static")->left) << unit;
    EXPECT_EQ(10 * unit, confirm->layoutModel().find(u"wide.static")->top) << unit;
  }
  // A rectangle with no room gives no records.
  EXPECT_FALSE(confirm->layout(os::RECT{10, 10, 10, 50}, 1, 1));
}

// As the page's dialog drives it: a radio clicked, text typed into the
// edit, a folder chosen with the browse button; the values reach the
// installer variables, show at the next layout and land in the installed
// log of the installation that follows.
TEST_F(CustomPageTest, ValuesSetOnThePageReachTheVariablesAndTheInstalledLog) {
  auto survey = page(u"Survey");
  ASSERT_TRUE(survey->activate(ui::kScreenPpc));
  std::map<CString, int32_t> ids;
  for (const CustomPageControl& control : survey->controls()) ids[control.key] = control.id;
  const std::map<CString, CString> defaults = {{u"JOBDIR", u"\\Storage Card\\Jobs"},
                                               {u"UNITS", u"unitsMetric.radio"}};
  EXPECT_EQ(defaults, survey->currentValues());

  // The commands the dialog passes on, as its controls send them.
  CString browseKey;
  EXPECT_EQ(PageCommand::kTakenPassOn,
            survey->onCommand(ids[u"unitsImperial.radio"], kNotifyClicked, CString(), browseKey));
  EXPECT_TRUE(survey->isRadioChecked(u"unitsImperial.radio"));
  EXPECT_FALSE(survey->isRadioChecked(u"unitsMetric.radio"));
  EXPECT_EQ(PageCommand::kTaken, survey->onCommand(ids[u"jobdir.edit"], kNotifyKillFocus, u"\\Typed", browseKey));
  EXPECT_EQ(CString(u"\\Typed"), survey->editValue(u"jobdir.edit"));
  CString expanded;
  ASSERT_TRUE(installer_->expandPathMacros(u"<JOBDIR>", expanded));
  EXPECT_EQ(CString(u"\\Typed"), expanded);
  EXPECT_EQ(PageCommand::kBrowse, survey->onCommand(ids[u"jobdir.button"], kNotifyClicked, CString(), browseKey));
  EXPECT_EQ(CString(u"jobdir.button"), browseKey);
  // Other controls, other notifications and ids that are not the page's.
  EXPECT_EQ(PageCommand::kNotTaken, survey->onCommand(ids[u"intro.static"], kNotifyClicked, CString(), browseKey));
  EXPECT_EQ(PageCommand::kNotTaken, survey->onCommand(ids[u"jobdir.edit"], 0x100, u"x", browseKey));
  EXPECT_EQ(PageCommand::kNotTaken, survey->onCommand(ids[u"jobdir.edit"], kNotifyClicked, u"x", browseKey));
  EXPECT_EQ(PageCommand::kNotTaken, survey->onCommand(1, kNotifyClicked, CString(), browseKey));
  EXPECT_EQ(PageCommand::kNotTaken, survey->onCommand(kFirstCustomControlId + 50, kNotifyKillFocus, u"x", browseKey));
  EXPECT_EQ(CString(u"\\Typed"), survey->editValue(u"jobdir.edit"));

  CString editKey;
  CString editText;
  ASSERT_TRUE(survey->onBrowseResult(u"jobdir.button", u"/Storage Card/Survey", editKey, editText));
  EXPECT_EQ(CString(u"jobdir.edit"), editKey);
  EXPECT_EQ(CString(u"\\Storage Card\\Survey"), editText);

  // Only edits and radios of persistent variables take values.
  EXPECT_FALSE(survey->setVariableOfControl(u"zremark.edit", u"typed"));
  EXPECT_FALSE(survey->setVariableOfControl(u"intro.static", u"typed"));
  EXPECT_FALSE(survey->setVariableOfControl(u"jobdir.button", u"typed"));
  EXPECT_FALSE(survey->setVariableOfControl(u"nothing.edit", u"typed"));
  EXPECT_FALSE(survey->onBrowseResult(u"jobdir.edit", u"/x", editKey, editText));
  EXPECT_FALSE(survey->onRadioClicked(u"jobdir.edit"));
  EXPECT_EQ(CString(u"none"), variableValue(installer_->definition(), u"REMARK"));

  // The next activation shows what was stored.
  ASSERT_TRUE(survey->activate(ui::kScreenPpc));
  for (const CustomPageControl& control : survey->controls()) {
    if (control.key == u"jobdir.edit") {
      EXPECT_EQ(CString(u"\\Storage Card\\Survey"), control.text);
    } else if (control.record.kind == kControlRadio) {
      EXPECT_EQ(control.key == u"unitsImperial.radio", control.checked) << core::toUtf8(control.key.c_str());
    }
  }

  prepareRun({"Program"});
  engine::RecordingListener listener;
  ASSERT_EQ(engine::kResultSuccess, runEngine(listener));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::readFileToBuffer(*services_, bytes,
                                         installer_->getProgramDataFolder() + u"\\InstalledLog.xml"));
  model::InstalledProduct record;
  ASSERT_TRUE(record.load(bytes));
  EXPECT_EQ(CString(u"\\Storage Card\\Survey"), variableValue(record, u"JOBDIR"));
  EXPECT_EQ(CString(u"unitsImperial.radio"), variableValue(record, u"UNITS"));
  EXPECT_EQ(CString(u"(none)"), variableValue(record, u"REMARK"));
}

// The page's scripts run as custom-action scripts do; a failing next or
// back script keeps the page.
TEST_F(CustomPageTest, ScriptsDecideWhetherThePageIsLeft) {
  struct Case {
    const char* script;
    bool passes;
    const char16_t* message;
  };
  const std::vector<Case> cases = {
      {"", true, u""},
      {"function exec() return '1' end", true, u""},
      {"function execEx() return '1', 'stay' end", false, u"stay"},
      {"function execEx() return '0', 'fine' end", true, u""},
      {"function exec() error('broken') end function execEx() return '0', '' end", true, u""},
      {"function exec() error('broken') end", false, u"Script not executed"},
      {"function other() end", false, u"Script not executed"},
      {"this is not Lua (", false, u"Script not loaded"},
  };
  for (const Case& entry : cases) {
    CString message;
    EXPECT_EQ(entry.passes, runPageScript(*installer_, core::fromUtf8(entry.script), message)) << entry.script;
    EXPECT_EQ(CString(entry.message), message) << entry.script;
  }

  // The survey's own script wants a job folder; a silent run does not ask.
  auto survey = page(u"Survey");
  ASSERT_TRUE(survey->activate(ui::kScreenPpc));
  EXPECT_TRUE(survey->runNextScript());
  ASSERT_TRUE(survey->onEditKillFocus(u"jobdir.edit", u""));
  EXPECT_FALSE(survey->runNextScript());
  EXPECT_TRUE(survey->onNext());
  EXPECT_TRUE(survey->confirmBack());
  EXPECT_FALSE(page(u"Confirm")->runNextScript());

  // What the activation script sets shows in the page it lays out.
  auto record = installer_->definition().findCustomPageByName(u"Survey");
  record->setActivationScript(u"function exec() TI_SetVariableValue('JOBDIR', '\\\\FromScript') end");
  record->setBackScript(u"function execEx() return '2', 'no way back' end");
  ASSERT_TRUE(survey->activate(ui::kScreenPpc));
  EXPECT_EQ(CString(u"\\FromScript"), survey->editValue(u"jobdir.edit"));
  EXPECT_FALSE(survey->confirmBack());
}

// In the wizard's walk the page's Next is its next script's: the walk
// stays on a page whose script answers "1".
TEST_F(CustomPageTest, InTheWizardTheNextScriptKeepsThePage) {
  engine::InstallerOptions options;
  options.liveUpdate = false;
  buildPackage({FixtureFeature("Program", program_)}, options, kPages);
  installer_->setPageHandlerFactory(createPageHandler);
  engine::PageSequence& sequence = installer_->pageSequence();
  sequence.build(engine::kModeNewInstallation);
  sequence.goToPage(engine::kFirstCustomPage);
  auto* survey = dynamic_cast<CustomPage*>(installer_->currentPage());
  ASSERT_TRUE(survey);
  ASSERT_TRUE(survey->activate(ui::kScreenPpc));
  EXPECT_TRUE(survey->onNext());
  ASSERT_TRUE(survey->onEditKillFocus(u"jobdir.edit", u""));
  EXPECT_FALSE(survey->onNext());
  ASSERT_TRUE(survey->onEditKillFocus(u"jobdir.edit", u"\\Jobs"));
  ASSERT_TRUE(survey->onNext());
  // It leads to the welcome page, which the confirmation page follows.
  ASSERT_TRUE(installer_->nextPageIfAllowed());
  EXPECT_EQ(engine::kPageWelcome, sequence.currentPageKind());
  ASSERT_TRUE(installer_->nextPageIfAllowed());
  // The confirmation page never lets the user go on.
  EXPECT_EQ(engine::kFirstCustomPage + 1, sequence.currentPageKind());
  ASSERT_TRUE(installer_->currentPage());
  EXPECT_EQ(CString(u"Custom page"), installer_->currentPage()->getName());
  EXPECT_FALSE(installer_->currentPage()->onNext());
}

// The device's own run: "setup silent_mode" installs a definition with
// custom pages, each page passing without a user, and the installed log
// keeps the pages' variables with their definition values.
TEST(CustomPageSetup, AnUnattendedRunInstallsADefinitionWithCustomPages) {
  test::TempDevice device;
  test::makeStandardFolders(device);
  test::TempDir work;
  std::string data = test::readHostFile(test::testDataPath("../../samples/fieldapp") + "/data.xml");
  const std::size_t at = data.find(" <CustomPages/>\n");
  ASSERT_NE(std::string::npos, at);
  data.replace(at, std::string(" <CustomPages/>\n").size(), kPages);
  test::writeHostFile(work.file("data.xml"), data);
  ASSERT_TRUE(test::makeSampleInstaller(device.host("fieldnotes.exe"), std::string(), {"--data", work.file("data.xml")}));

  const test::SetupRun run = test::runSetup(device, "fieldnotes.exe", {"silent_mode"});
  ASSERT_EQ(0, run.status) << run.output << run.log;
  std::size_t entered = 0;
  for (const std::string& line : test::logLines(run.log)) entered += line == "Entering into Custom page" ? 1 : 0;
  EXPECT_EQ(2u, entered) << run.log;
  const std::string log = test::findInstalledLog(device);
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(test::passesXmllint(log));
  std::vector<uint8_t> bytes;
  const std::string text = test::readHostFile(log);
  bytes.assign(text.begin(), text.end());
  model::InstalledProduct record;
  ASSERT_TRUE(record.load(bytes));
  EXPECT_EQ(CString(u"\\Storage Card\\Jobs"), variableValue(record, u"JOBDIR"));
  EXPECT_EQ(CString(u"unitsMetric.radio"), variableValue(record, u"UNITS"));
}

}  // namespace
}  // namespace zet::wizard
