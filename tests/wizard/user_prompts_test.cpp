// The wizard's prompts: each question is a translated Yes/No box with the
// installer's title, answered here from scripted answers; the two file
// dialogs map their buttons to the engine's answers.
#include "wizard/user_prompts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_traits.h"
#include "engine/installer.h"
#include "platform/ce_platform_services.h"
#include "tests/support/temp_device.h"
#include "tfUiUtils/message_box.h"

namespace zet::wizard {
namespace {

// In the Windows message box styles 36 is 4 (Yes and No buttons) plus 32 (question icon), so one
// comparison checks both.
constexpr uint32_t kQuestion = 36;

std::string utf8(const CString& text) { return core::toUtf8(text.c_str()); }

// Kept at namespace scope because the log sink is a plain function that cannot carry state; the
// test that installs it empties the list first.
std::vector<std::string> logLines;
void capture(unsigned, const CString& text) { logLines.push_back(utf8(text)); }

class UserPromptsTest : public ::testing::Test {
 protected:
  // Scripted answers are shared by the whole process, so they are cleared before and after each
  // test; one left over would answer the next test's first question.
  UserPromptsTest() {
    ui::clearAnswers();
    installer_.projectSettings().setProgramName(u"Field Survey");
    prompts_.setInstaller(&installer_);
  }
  ~UserPromptsTest() override { ui::clearAnswers(); }

  // The order of these members matters: installer_ is built from services_, and prompts_ comes
  // last so that it is destroyed before the installer it points to.
  test::TempDevice device_;
  std::shared_ptr<platform::CePlatformServices> services_ = std::make_shared<platform::CePlatformServices>();
  engine::Installer installer_{engine::InstallerOptions(), services_, services_};
  UserPrompts prompts_;
};

TEST_F(UserPromptsTest, QuestionsAreYesNoBoxesWithTheInstallersTitle) {
  // Answers are used up in the order they were queued: Yes goes to the downgrade question, No to
  // the retry.
  ui::queueAnswer(ui::IDYES);
  ui::queueAnswer(ui::IDNO);
  EXPECT_TRUE(prompts_.askDowngrade(u"1.2"));
  EXPECT_FALSE(prompts_.askRetryFeatureDownload(u"Maps"));
  // Taking the boxes also empties the record, which is why the exit question further down is found
  // at index 0 and not 2.
  const std::vector<ui::ShownBox> shown = ui::takeShownBoxes();
  ASSERT_EQ(2u, shown.size());
  EXPECT_EQ("A more recent version is already installed.\nContinuing with this installation will downgrade the "
            "installed program to version 1.2.\n\nDo you want to proceed?",
            utf8(shown[0].text));
  EXPECT_EQ(kQuestion, shown[0].style);
  EXPECT_EQ("Field Survey Installer", utf8(shown[0].caption));
  EXPECT_EQ("An error occurred while trying to download the feature: Maps\n\nDo you want to try to download it "
            "again?\n\nChoosing No will abort installation.",
            utf8(shown[1].text));

  ui::queueAnswer(ui::IDYES);
  EXPECT_TRUE(prompts_.askExit());
  EXPECT_EQ("Are you sure you want to exit Field Survey Installer?", utf8(ui::takeShownBoxes().at(0).text));
}

TEST_F(UserPromptsTest, RebootQuestionFollowsTheRunMode) {
  ui::queueAnswer(ui::IDNO);
  EXPECT_FALSE(prompts_.askReboot());
  // The first question was asked with no page sequence built and speaks of installation; building
  // the sequence for removal is what switches the wording.
  installer_.pageSequence().build(engine::kModeRemoval);
  ui::queueAnswer(ui::IDYES);
  EXPECT_TRUE(prompts_.askReboot());
  const std::vector<ui::ShownBox> shown = ui::takeShownBoxes();
  ASSERT_EQ(2u, shown.size());
  // A find result of 0 pins the phrase to the start of the text, where a check against npos would
  // accept it anywhere.
  EXPECT_EQ(0u, utf8(shown[0].text).find("In order to complete the installation,"));
  EXPECT_EQ(0u, utf8(shown[1].text).find("In order to complete the uninstallation,"));
}

TEST_F(UserPromptsTest, MessagesAreLoggedAndShownWithTheSeveritysIcon) {
  logLines.clear();
  core::setLogSink(capture);
  for (int32_t severity : {0, 1, 2, 3}) {
    ui::queueAnswer(ui::IDOK);
    prompts_.showMessage(CString::Formatted(u"Severity %d", severity), severity, true);
  }
  // The sink is taken out before the checks, so nothing logged later reaches logLines.
  core::setLogSink(nullptr);
  EXPECT_EQ((std::vector<std::string>{"Severity 0", "Severity 1", "Severity 2", "Severity 3"}), logLines);
  std::vector<uint32_t> styles;
  for (const ui::ShownBox& box : ui::takeShownBoxes()) styles.push_back(box.style);
  // Severities 0, 1 and 2 give the information (64), warning (48) and stop (16) icons; 3 gives a
  // bare OK box with style 0.
  EXPECT_EQ((std::vector<uint32_t>{64, 48, 16, 0}), styles);
}

TEST_F(UserPromptsTest, FileDialogsMapTheirButtons) {
  struct Case {
    int button;
    int32_t answer;
  };
  // Cancel counts as Rename, so dismissing the dialog never overwrites the existing file.
  for (const Case& c : {Case{1125, engine::kFileExistsOverwrite}, Case{1126, engine::kFileExistsSkip},
                        Case{1127, engine::kFileExistsRename}, Case{ui::IDCANCEL, engine::kFileExistsRename}}) {
    // The second argument scripts the "apply to all" tick. applyToAll starts false on each pass,
    // so finding it true shows that the prompt wrote it, on Cancel too.
    ui::queueAnswer(c.button, true);
    bool applyToAll = false;
    EXPECT_EQ(c.answer, prompts_.askFileExists(u"maps.db", applyToAll)) << c.button;
    EXPECT_TRUE(applyToAll);
  }
  EXPECT_EQ("The file maps.db already exists.\n\nWhat do you want to do with it?",
            utf8(ui::takeShownBoxes().at(0).text));

  const std::vector<engine::LockingApplication> applications = {{12, u"Maps.exe"}, {34, u"Sync.exe"}};
  // Here Cancel means Exit, not another try.
  for (const Case& c : {Case{1114, engine::kFilesInUseIgnore}, Case{1115, engine::kFilesInUseRetry},
                        Case{1113, engine::kFilesInUseExit}, Case{ui::IDCANCEL, engine::kFilesInUseExit}}) {
    ui::queueAnswer(c.button);
    EXPECT_EQ(c.answer, prompts_.askFilesInUse(applications)) << c.button;
  }
  const std::vector<ui::ShownBox> shown = ui::takeShownBoxes();
  // One line per application, with a line break between them and none after the last.
  EXPECT_EQ("Maps.exe (PID: 12)\nSync.exe (PID: 34)", utf8(shown.at(0).text));
  EXPECT_EQ("File in Use", utf8(shown.at(0).caption));
}

TEST(PromptTitle, WithoutAnInstallerItIsTheFamilysName) {
  UserPrompts prompts;
  EXPECT_EQ(CString(u"TARVEN Installer"), promptTitle(prompts, true));
}

}  // namespace
}  // namespace zet::wizard
