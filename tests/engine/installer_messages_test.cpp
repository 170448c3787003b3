// The fixed answers of a run without windows with their administrative-log
// lines, and the texts and severities of the outcome messages.
#include "engine/installer_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "engine/installer.h"
#include "tests/engine/engine_test_support.h"

namespace zet::engine {
namespace {

// Builds the expected form of a framed log line: ten asterisks and a space on either side, so
// framed("x") gives "********** x **********". The comparison is exact, so the spaces count too.
std::string framed(const std::string& text) { return "********** " + text + " **********"; }

// Asks each question of the table once and compares both results: the value returned and the lines
// that reached the administrative log meanwhile. An empty list in a row is a check as well, since
// it requires that the question logs nothing.
TEST(InstallerEventLog, EveryQuestionHasItsFixedAnswerAndLogLine) {
  // The null pointer stands for a run without an installer, so no answer in this test can depend
  // on installer state.
  InstallerEventLog prompts(nullptr);
  const core::Version revision = core::Version::fromText(u"2.1.7");
  struct Case {
    const char* question;
    // Wraps each call as a function returning int, so that yes or no questions, the files-in-use
    // choice and the void showMessage fit one table. The lambdas hold references to prompts and
    // revision, which must therefore outlive the table.
    std::function<int()> ask;
    // A bool answer converts to 1 or 0 here, while askFilesInUse is compared with its own
    // constant.
    int answer;
    std::vector<std::string> lines;
  };
  // Texts must match to the last character: the files-in-use line ends with a full stop, while the
  // otherwise equal reboot line has none.
  const std::vector<Case> cases = {
      {"askExit", [&] { return prompts.askExit(); }, true, {}},
      {"askFixRapiSettings", [&] { return prompts.askFixRapiSettings(); }, false, {}},
      {"askDowngrade", [&] { return prompts.askDowngrade(u"1.0"); }, true, {}},
      {"askRemoveInstalled", [&] { return prompts.askRemoveInstalled(u"Field Survey"); }, true,
       {"Field Survey has already been installed. Continuing with the installation will remove it."}},
      {"askUseProxy", [&] { return prompts.askUseProxy(); }, true, {"Proxy settings set for this device."}},
      {"askStopUpdateSearch", [&] { return prompts.askStopUpdateSearch(); }, true, {}},
      {"askProceedWithoutServer", [&] { return prompts.askProceedWithoutServer(); }, true, {}},
      {"askProceedWithOldBulletin", [&] { return prompts.askProceedWithOldBulletin(); }, true, {}},
      {"askDownloadRevision", [&] { return prompts.askDownloadRevision(revision); }, false, {}},
      {"askRevertRevision", [&] { return prompts.askRevertRevision(revision); }, false, {}},
      {"askUpdateInstaller", [&] { return prompts.askUpdateInstaller(); }, true, {}},
      {"askOtherDeviceApplication", [&] { return prompts.askOtherDeviceApplication(); }, false,
       {"An installed application for a different device has been detected. Ignored."}},
      {"askStopEulaDownload", [&] { return prompts.askStopEulaDownload(); }, true, {}},
      {"askRetryFeatureDownload", [&] { return prompts.askRetryFeatureDownload(u"Maps"); }, false,
       {framed("An error occurred while trying to download the feature: Maps")}},
      {"askResumeInstallation", [&] { return prompts.askResumeInstallation(); }, false,
       {framed("An error occurred while trying to installing program's features")}},
      {"askSkipFeatureDownload", [&] { return prompts.askSkipFeatureDownload(u"Maps"); }, false, {}},
      {"askSkipFeatureInstall", [&] { return prompts.askSkipFeatureInstall(u"Maps"); }, false, {}},
      {"askRetryUninstall", [&] { return prompts.askRetryUninstall(); }, false,
       {framed("An error occurred while trying to uninstall program's features")}},
      {"askForceUninstall", [&] { return prompts.askForceUninstall(); }, false,
       {framed("An error occurred while trying to uninstall the program.")}},
      {"askResumeUninstall", [&] { return prompts.askResumeUninstall(); }, false,
       {framed("An error occurred while trying to uninstall the program. Device not connected.")}},
      {"askRollback", [&] { return prompts.askRollback(); }, true,
       {framed("An error occurred while upgrading the program. Rolling back...")}},
      {"askFilesInUse", [&] { return prompts.askFilesInUse({{42, u"Maps.exe"}}); }, kFilesInUseIgnore,
       {"System reboot is required to finalize the installation."}},
      {"askReboot", [&] { return prompts.askReboot(); }, false,
       {"System reboot is required to finalize the installation"}},
      {"showMessage", [&] { prompts.showMessage(u"Done.", kSeverityError, true); return 0; }, 0, {"Done."}},
      {"askInstallPcVersion", [&] { return prompts.askInstallPcVersion(); }, true, {}},
  };
  for (const Case& c : cases) {
    // Starts at a value no bool converts to, so a question that was never asked cannot pass for a
    // yes or a no.
    int answer = -1;
    // The question runs inside adminLogLinesOf, which fills answer as a side effect. This check
    // must therefore come before the one on the answer.
    EXPECT_EQ(c.lines, adminLogLinesOf([&] { answer = c.ask(); })) << c.question;
    EXPECT_EQ(c.answer, answer) << c.question;
  }

  // askFileExists also reports through a reference, which the table has no column for. The flag
  // starts false, so finding it true afterwards proves that the call set it and that the skip is
  // meant for all further files.
  bool applyToAll = false;
  EXPECT_TRUE(adminLogLinesOf([&] { EXPECT_EQ(kFileExistsSkip, prompts.askFileExists(u"a.txt", applyToAll)); }).empty());
  EXPECT_TRUE(applyToAll);
}

// Keeps what reaches showMessage instead of logging it.
class RecordingMessages : public InstallerEventLog {
 public:
  using InstallerEventLog::InstallerEventLog;
  // The message methods build their text and then call showMessage, so overriding this one method
  // catches the finished text, severity and title flag. The base version is not called, which
  // keeps these messages out of the log. The text is stored as UTF-8 to compare with plain
  // literals.
  void showMessage(const CString& text, int32_t severity, bool withTitle) override {
    shown.push_back(Shown{core::toUtf8(text.c_str()), severity, withTitle});
  }
  struct Shown {
    std::string text;
    int32_t severity;
    bool withTitle;
  };
  // Grows with each message shown, in order, until a test clears it.
  std::vector<Shown> shown;
};

// Calls each message method with sample arguments and compares what arrives at showMessage.
// Severity 0 goes with the two requests to uninstall first, 1 with a failed registration and 2
// with the other rows.
TEST(MessageCatalogue, EveryMessageHasItsTextAndSeverity) {
  // Declared first and so destroyed last, after the installer that works on this device.
  test::TempDevice device;
  auto services = std::make_shared<platform::CePlatformServices>();
  Installer installer(InstallerOptions(), services, services);
  // The name must be set before the messages are built, as the rows on write rights and disk space
  // expect it inside their text.
  installer.projectSettings().setProgramName(u"Field Survey");
  RecordingMessages messages(&installer);
  struct Case {
    std::function<void()> show;
    std::string text;
    int32_t severity;
  };
  // Two rows show how arguments are treated. 1536 bytes appear as 1.5 kB, that is 1536 / 1024. The
  // text given to msgError keeps its "{1}" unchanged, so it is not taken as a pattern to fill in.
  const std::vector<Case> cases = {
      {[&] { messages.msgUninstallFirst(); }, "You must uninstall the program before continuing.", 0},
      {[&] { messages.msgNoServerConnection(); },
       "Failed estabilishing a connection to the update server.\nThe installation cannot continue.", 2},
      {[&] { messages.msgBulletinOutOfDate(); }, "Update bulletin is out of date.\nThe installation cannot continue.",
       2},
      {[&] { messages.msgBackupNotValid(); }, "The selected full backup is not valid.", 2},
      {[&] { messages.msgBackupMissingConfig(); },
       "The selected full backup doesn't contain required configuration files.\nPlease regenerate the backup.", 2},
      {[&] { messages.msgBackupInvalidConfig(); },
       "The selected full backup contains invalid configuration files.\nPlease regenerate the backup.", 2},
      {[&] { messages.msgBackupIncompatible(); },
       "The selected full backup is not compatible with this installer version.\nPlease regenerate the backup.", 2},
      {[&] { messages.msgBackupFromFuture(); },
       "The selected full backup is made for a future program version. It cannot be used for this program version.",
       2},
      {[&] { messages.msgPostInstallFailed(); }, "Error executing post installation routines.", 2},
      {[&] { messages.msgErrorExecuting(u"setup.lua", -5, u"Access denied"); },
       "An error occurred while executing setup.lua.\n\nError (-5): Access denied", 2},
      {[&] { messages.msgUninstallFailed(u"Old Maps"); },
       "An error occurred while uninstalling Old Maps.\nThe installation cannot continue.", 2},
      {[&] { messages.msgUninstallNamedFirst(u"Old Maps"); }, "You must uninstall Old Maps before continuing.", 0},
      {[&] { messages.msgInstallFailed(u"Maps", u"disk full"); },
       "An error occurred while installing Maps.\nThe installation cannot continue\n\n\nThe error reported was disk "
       "full",
       2},
      {[&] { messages.msgNoWriteRights(); },
       "An error occurred while installing Field Survey.\nYou have no write rights to complete the installation. "
       "Try to install the program as an administrator.",
       2},
      {[&] { messages.msgNotEnoughSpace(1536, u"Storage Card"); },
       "Cannot install Field Survey. There is not enough free disk space.\n\nPlease free at least an additional "
       "1.5 kB of disk space on Storage Card to continue.",
       2},
      {[&] { messages.msgRegistrationFailed(u"maps.dll", true); },
       "An error occured while registering maps.dll.\n\nThe program may not work properly without registering it.",
       1},
      {[&] { messages.msgError(u"Plain {1} text"); }, "Plain {1} text", 2},
  };
  for (const Case& c : cases) {
    // Without this the count below would include the messages of earlier rows.
    messages.shown.clear();
    c.show();
    // Stops the test when nothing was shown, because the next lines read element 0 of the list.
    ASSERT_EQ(1u, messages.shown.size()) << c.text;
    EXPECT_EQ(c.text, messages.shown[0].text);
    EXPECT_EQ(c.severity, messages.shown[0].severity) << c.text;
    EXPECT_TRUE(messages.shown[0].withTitle) << c.text;
  }

  // A failed unregistration is never shown, only logged.
  messages.shown.clear();
  // With false as second argument the method takes another path. The recorder does not log, so a
  // line found here was written without going through showMessage, and the empty list below
  // confirms it.
  EXPECT_EQ(std::vector<std::string>{"An error occured while unregistering maps.dll."},
            adminLogLinesOf([&] { messages.msgRegistrationFailed(u"maps.dll", false); }));
  EXPECT_TRUE(messages.shown.empty());
}

// With no installer to ask for a name, the text falls back to "Program". The size shows rounding
// to one decimal: 100 / 1024 is about 0.098 and appears as 0.1 kB.
TEST(MessageCatalogue, WithoutAnInstallerTheProgramIsProgram) {
  RecordingMessages messages(nullptr);
  messages.msgNotEnoughSpace(100, u"\\");
  ASSERT_EQ(1u, messages.shown.size());
  EXPECT_EQ("Cannot install Program. There is not enough free disk space.\n\nPlease free at least an additional "
            "0.1 kB of disk space on \\ to continue.",
            messages.shown[0].text);
}

// Uses the real event log instead of the recorder, so the message passes through the base
// showMessage. The line carries neither the asterisk frame nor its severity, although the same
// message has severity 2 in the table above.
TEST(MessageCatalogue, TheEventLogWritesEachMessageAsOnePlainLine) {
  InstallerEventLog messages(nullptr);
  EXPECT_EQ(std::vector<std::string>{"Error executing post installation routines."},
            adminLogLinesOf([&] { messages.msgPostInstallFailed(); }));
}

}  // namespace
}  // namespace zet::engine
