// The end page without its dialog: the outcome for each run mode and
// result, and the registrations that finish a run after the restart.
#include "wizard/end_page.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text_traits.h"
#include "tests/engine/engine_harness.h"

namespace zet::wizard {
namespace {

using engine::EngineHarness;
using engine::registryText;

// Calls endPageTitle directly with a mode, a result and a flag, so neither a package nor a page is
// needed. The same result can read differently by mode: kResultNoChanges gives "Installation
// completed" for a new installation but "Download failed" for kModeNewInstaller.
TEST(EndPageTitle, ResultTwoReadsAsSuccessExceptForTheNewInstallersDownload) {
  struct Case {
    int32_t mode;
    int32_t result;
    // The expected title is UTF-8 and goes through core::fromUtf8 before the comparison, because
    // endPageTitle is compared as a CString.
    const char* title;
  };
  for (const Case& c : {Case{engine::kModeNewInstallation, engine::kResultSuccess, "Installation completed"},
                        Case{engine::kModeNewInstallation, engine::kResultNoChanges, "Installation completed"},
                        Case{engine::kModeNewInstallation, engine::kResultRolledBack, ""},
                        Case{engine::kModeUpdate, engine::kResultRolledBack, "Update failed"},
                        Case{engine::kModeRemoval, engine::kResultCancelled, "Uninstallation canceled"},
                        Case{engine::kModeInstalled, engine::kResultNoChanges, "Maintenance completed"},
                        Case{engine::kModeNewInstaller, engine::kResultNoChanges, "Download failed"},
                        Case{engine::kModeRepair, engine::kResultFailed, "Repair failed"},
                        Case{engine::kModeStart, engine::kResultSuccess, ""}}) {
    // The mode and result are streamed as numbers, since a failure inside the loop would otherwise
    // not say which row it came from.
    EXPECT_EQ(CString(core::fromUtf8(c.title)), endPageTitle(c.mode, c.result, false)) << c.mode << " " << c.result;
  }
  // The third argument outranks both others: a failed repair, which reads "Repair failed" in the
  // table above with false, takes this fixed title with true.
  EXPECT_EQ(CString(u"Administrative config"), endPageTitle(engine::kModeRepair, engine::kResultFailed, true));
}

// Gives each test a built package and a page sequence for a new installation. A test about another
// mode builds the sequence again on the same installer_.
class EndPageTest : public EngineHarness {
 protected:
  void SetUp() override {
    buildPackage({});
    installer_->pageSequence().build(engine::kModeNewInstallation);
  }
};

// The page is made once, before a result is set, so resultText() has to read the installer's
// current result on each call rather than keep one from construction.
TEST_F(EndPageTest, ANewInstallationWithoutChangesStillReportsItsSuccess) {
  EndInstallPage page(*installer_);
  // The device's type is detected once per process.
  const CString closing = page.mustRebootTotalStation()
                              ? u"Click 'Finish' to exit the wizard and reboot the total station."
                              : u"Click 'Finish' to exit the wizard.";
  for (int32_t result : {engine::kResultSuccess, engine::kResultNoChanges}) {
    installer_->setInstallResult(result);
    EXPECT_EQ(CString(u"Field Survey was successfully installed on your device.\n\n") + closing, page.resultText());
  }
  // No reason has been noted here, so the closing line directly follows the outcome. Unlike the
  // success text, the expected closing is the same whether or not the device must be rebooted.
  installer_->setInstallResult(engine::kResultFailed);
  EXPECT_EQ(CString(u"Installation failed.\nClick 'Finish' to exit the wizard."), page.resultText());
  // A failed result does not hold the page back: onNext() still returns true, and the outcome is
  // found in the log afterwards.
  EXPECT_TRUE(page.onNext());
  EXPECT_TRUE(logged("Installation failed"));
}

// The first failure's reason is the text's second line; a cancelled run
// has nothing to explain.
TEST_F(EndPageTest, AFailuresReasonStandsBelowTheOutcome) {
  EndInstallPage page(*installer_);
  // Two reasons are noted in order, and only the storage card one may appear in the texts below.
  // The second must neither replace it nor be appended.
  installer_->noteFailureReason(u"The device needs a storage card");
  installer_->noteFailureReason(u"The feature Help could not be installed");
  installer_->setInstallResult(engine::kResultFailed);
  EXPECT_EQ(CString(u"Installation failed.\nThe device needs a storage card\nClick 'Finish' to exit the wizard."),
            page.resultText());
  // The noted reasons stay with the installer; only the result changes. The text therefore has to
  // leave them out because of the result, not because they are gone.
  installer_->setInstallResult(engine::kResultCancelled);
  EXPECT_EQ(CString(u"The installation was canceled.\nClick 'Finish' to exit the wizard."), page.resultText());
  // Changing the mode under the same page swaps the outcome sentence, while the reason noted
  // earlier comes back as the second line once the result is a failure again.
  installer_->pageSequence().build(engine::kModeNewInstaller);
  installer_->setInstallResult(engine::kResultFailed);
  EXPECT_EQ(CString(u"Failed to download the installer of the new version.\nThe device needs a storage card\nClick "
                    u"'Finish' to exit the wizard."),
            page.resultText());
}

TEST_F(EndPageTest, ARunThatNeedsARestartRegistersTheStepsThatFinishIt) {
  EndInstallPage page(*installer_);
  // This has to come before the restart flag is set: it shows that leaving the page after a run
  // without a restart writes no Active Setup entry, so what is found later comes from the steps
  // below.
  ASSERT_TRUE(page.onNext());
  EXPECT_EQ(std::string::npos, registryText(device_).find("Active Setup"));

  installer_->setRebootRequired(true);
  installer_->getInstalledProduct()->addPendingPath(u"\\Windows\\survey.dll");
  ASSERT_TRUE(page.writeActiveSetupRegistrations());
  // Taken after the registrations are written, so all the searches below work on one snapshot of
  // the registry.
  const std::string registry = registryText(device_);
  // Two component keys are expected, with the same identifier and a ">" before the second. The
  // backslash directly before the identifier keeps the first search from matching the ">" key, and
  // the closing bracket ties both to the end of the key's name. The version is written with
  // commas, as Active Setup expects.
  for (const std::string& expected :
       {std::string("Active Setup\\Installed Components\\6f1c2a52-8d0e-4b7a-9a51-2f3c4d5e6f70]"),
        std::string("Active Setup\\Installed Components\\>6f1c2a52-8d0e-4b7a-9a51-2f3c4d5e6f70]"),
        std::string("Field Survey - Component registrations"), std::string("Field Survey - Validation"),
        std::string("setup.exe finalize_registrations"), std::string("setup.exe validate_registrations"),
        std::string("\"Version\"=\"2,1,0\"")}) {
    EXPECT_NE(std::string::npos, registry.find(expected)) << expected << "\n" << registry;
  }
  // A run that changed the device and needs a restart asks for it; the
  // run without windows answers no.
  EXPECT_TRUE(page.isRebootRequired());
  // Needing a restart is not enough for finish() to ask for one here: isRebootRequired() is true
  // in both cases, but kEndRestartDevice is returned only where the total station must be
  // rebooted, and 0 otherwise.
  EXPECT_EQ(page.mustRebootTotalStation() ? kEndRestartDevice : 0, page.finish(true));
}

// Title and text of the outcomes a user meets most, and the orders of
// tests that decide them: a rollback's result before the mode, a skipped
// feature turning a run without changes into an unsuccessful update.
TEST_F(EndPageTest, TitleAndTextFollowTheModeAndTheResult) {
  struct Case {
    int32_t mode;
    int32_t result;
    // Passed to setSkipSkippableFeatures. Its effect depends on the result: a successful
    // maintenance run gains a paragraph about skipped features, while a repair without changes
    // gets the unsuccessful text.
    bool skipped;
    const char* title;
    const char* text;
  };
  // Title and text are listed separately because they are not decided alike: the skipped repair
  // without changes keeps the title "Repair completed" although its text reports an unsuccessful
  // update. A successful new installation has no row; its closing line depends on the device's
  // type.
  const Case cases[] = {
      {engine::kModeNewInstallation, engine::kResultCancelled, false, "Installation canceled",
       "The installation was canceled.\nClick 'Finish' to exit the wizard."},
      {engine::kModeNewInstallation, engine::kResultRolledBack, false, "",
       "Update of Field Survey installation was unsuccessful.\nThe program has been successfully rolled back to the "
       "previous state.\nClick 'Finish' to exit the wizard."},
      {engine::kModeUpdate, engine::kResultRollbackFailed, false, "Update failed",
       "Update of Field Survey installation was unsuccessful.\nIt was not possible to rollback to the previous "
       "installed program.\nClick 'Finish' to exit the wizard."},
      {engine::kModeUpdate, engine::kResultSuccess, false, "Update completed",
       "Field Survey was successfully updated.\n\nClick 'Finish' to exit the wizard."},
      {engine::kModeUpdate, engine::kResultNoChanges, false, "Update completed",
       "The program was already updated to the latest version.\n\nClick 'Finish' to exit the wizard."},
      {engine::kModeInstalled, engine::kResultSuccess, true, "Maintenance completed",
       "Successfully finished performing maintenance of Field Survey.\n\nSome features have been skipped due to an "
       "installation/download error. They can be installed afterwards.\n\nClick 'Finish' to exit the wizard."},
      {engine::kModeRepair, engine::kResultNoChanges, true, "Repair completed",
       "Update of Field Survey installation was unsuccessful.\nClick 'Finish' to exit the wizard."},
      {engine::kModeRemoval, engine::kResultCancelled, false, "Uninstallation canceled",
       "Uninstallation failed.\nClick 'Finish' to exit the wizard."},
      {engine::kModeRemoval, engine::kResultSuccess, false, "Uninstallation completed",
       "Field Survey was successfully removed from your device.\n\nClick 'Finish' to exit the wizard."},
      {engine::kModeNewInstaller, engine::kResultSuccess, false, "Download completed",
       "The installer of the new version has been downloaded.\n\nClick 'Start' to begin the installation."},
      {engine::kModeNewInstaller, engine::kResultNoChanges, false, "Download failed",
       "Failed to download the installer of the new version.\nClick 'Finish' to exit the wizard."},
      {engine::kModeBackup, engine::kResultCancelled, false, "Backup canceled",
       "Backup operation terminated by user.\n\nClick 'Finish' to exit the wizard."},
      {engine::kModeStart, engine::kResultFailed, false, "Installation failed",
       "It is not possible to update the current installed version with this installer.\nPlease, uninstall the "
       "program and then execute this installer again."},
  };
  // The rows share one installer, so mode, result and skip flag are all set each time, even when
  // false. Otherwise the flag set for the repair row would still be on for the removal rows after
  // it.
  for (const Case& c : cases) {
    installer_->pageSequence().build(c.mode);
    installer_->setInstallResult(c.result);
    installer_->setSkipSkippableFeatures(c.skipped);
    EndInstallPage page(*installer_);
    // Here title() takes no arguments and must find the mode and result through the installer,
    // whereas the table for endPageTitle hands them over directly.
    EXPECT_EQ(CString(core::fromUtf8(c.title)), page.title()) << c.mode << " " << c.result;
    // No failure reason is noted in this test, so the failed and rolled back rows expect no reason
    // line between the outcome and the closing.
    EXPECT_EQ(CString(core::fromUtf8(c.text)), page.resultText()) << c.mode << " " << c.result;
  }
}

}  // namespace
}  // namespace zet::wizard
