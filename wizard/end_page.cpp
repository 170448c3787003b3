/*
 * Turns the run mode and the install result into what the user reads when a run ends, and decides
 * what may follow: a post-installation action, the launch of the program, a restart. The page
 * keeps only a reference to the installer and reads its state anew on each question. The text is
 * built in layers: the outcome, then the restore paragraph, then the failure reason. A run without
 * a dialog ends in onNext, which logs the outcome; the dialog calls finish instead and gets an end
 * code back. Both write the Active Setup registrations first.
 */
#include "wizard/end_page.h"

#include <set>
#include <vector>

#include "core/format_text.h"
#include "core/text_traits.h"
#include "core/translation_table.h"
#include "engine/admin_log.h"
#include "engine/custom_action_runner.h"
#include "model/custom_action.h"
#include "os/device/registry.h"
#include "platform/device_detection.h"
#include "platform/path_functions.h"

namespace zet::wizard {
namespace {

using engine::Installer;

constexpr char16_t kActiveSetupKey[] = u"Software\\Microsoft\\Active Setup\\Installed Components\\";

// The texts of one run mode: success, failure, cancel, failed rollback.
struct ModeTitles {
  // A null entry means the mode has no title for that result; translatedOrEmpty makes it an empty
  // string, so null never reaches the dictionary.
  const char* success;
  const char* failure;
  const char* cancel;
  const char* rollback;
};

// The entries of each row follow the field order of ModeTitles. Only the update, maintenance,
// installed and older-installation modes fill the rollback entry; a rolled-back result in another
// mode leaves the title empty.
ModeTitles titlesOf(int32_t mode) {
  switch (mode) {
    case engine::kModeStart: return {nullptr, "Installation failed", nullptr, nullptr};
    case engine::kModeNewInstallation:
      return {"Installation completed", "Installation failed", "Installation canceled", nullptr};
    case engine::kModeUpdate:
    case engine::kModeMaintenance:
      return {"Update completed", "Update failed", "Update canceled", "Update failed"};
    case engine::kModeRemoval:
      return {"Uninstallation completed", "Uninstallation failed", "Uninstallation canceled", nullptr};
    case engine::kModeInstalled:
    case engine::kModeOlderInstallation:
      return {"Maintenance completed", "Maintenance failed", "Maintenance canceled", "Maintenance failed"};
    case engine::kModeNewInstaller: return {"Download completed", "Download failed", "Download canceled", nullptr};
    case engine::kModeRepairMissing:
    case engine::kModeRepair: return {"Repair completed", "Repair failed", "Repair canceled", nullptr};
    case engine::kModeBackup: return {"Backup completed", "Backup failed", "Backup canceled", nullptr};
    default: return {nullptr, nullptr, nullptr, nullptr};
  }
}

CString translatedOrEmpty(const char* key) { return key ? core::translate(key) : CString(); }

// The key is translated before {1} is filled, so the lookup never depends on the program name and
// a translation may place the name elsewhere in the sentence.
CString filled(const char* key, const CString& name) {
  CString text;
  core::formatText(text, core::translate(key), 1, name.c_str());
  return text;
}

// The removal's sentence ends with a full stop as the other endings do.
// Dictionaries know it by its key without one, so the stop is added to the
// English text only.
CString removedText(const CString& name) {
  constexpr char kKey[] = "{1} was successfully removed from your device\n\nClick 'Finish' to exit the wizard.";
  CString text = core::translate(kKey);
  // A result equal to the key is taken as untranslated. For the name Demo the text then begins
  // "Demo was successfully removed from your device."; any other result is used as the dictionary
  // gives it.
  if (text == core::fromUtf8(kKey)) {
    text = u"{1} was successfully removed from your device.\n\nClick 'Finish' to exit the wizard.";
  }
  CString out;
  core::formatText(out, text.c_str(), 1, name.c_str());
  return out;
}

}  // namespace

// Making a configuration overrides mode and result alike. Otherwise the result selects one entry
// of the mode's row: an update that ends with no changes reads "Update completed", while a
// rolled-back new installation has an empty title.
CString endPageTitle(int32_t runMode, int32_t result, bool makingConfig) {
  if (makingConfig) return core::translate("Administrative config");
  const ModeTitles titles = titlesOf(runMode);
  switch (result) {
    case engine::kResultSuccess: return translatedOrEmpty(titles.success);
    case engine::kResultNoChanges:
      // A new installer's download that changed nothing did not take place.
      return translatedOrEmpty(runMode == engine::kModeNewInstaller ? titles.failure : titles.success);
    case engine::kResultFailed: return translatedOrEmpty(titles.failure);
    case engine::kResultCancelled: return translatedOrEmpty(titles.cancel);
    case engine::kResultRollbackFailed:
    case engine::kResultRolledBack: return translatedOrEmpty(titles.rollback);
    default: return CString();
  }
}

EndInstallPage::EndInstallPage(Installer& installer) : installer_(installer) {
  // The hook belongs to building the page object, not to showing or leaving the page, so building
  // a second page runs it again.
  installer_.runCustomActionHook(u"POST-ENTER", true);
}

// Without a window nobody ticks the post-installation action or the launch
// offer: both are the user's choices on the page, and a run without one
// takes neither.
bool EndInstallPage::onNext() {
  writeActiveSetupRegistrations();
  engine::adminLog(title());
  engine::adminLog(resultText());
  return true;
}

// Walks the actions in the order the collector gives and stops at the first that qualifies. The
// three outputs are set only when true is returned; on false they keep what the caller passed in,
// so a reused name must be cleared by the caller, as the dialog's initPage does.
bool EndInstallPage::offeredPostInstallAction(CString& name, CString& caption, bool& ticked) const {
  if (installer_.options().configMode == engine::kConfigMake) return false;
  // Only an action that applies to this run is offered, as only such an
  // action runs when the box is ticked.
  engine::CustomActionList actions;
  installer_.customActions().collectForStep(u"POST-EXIT", actions);
  for (const auto& action : actions) {
    if (action->getPostInstallText().IsEmpty() || action->getPostInstallMode() == model::kPostInstallNotOffered ||
        action->getActionType() == model::kActionFeatureScript) {
      continue;
    }
    // runPostInstallAction later selects by this name, so it stays untranslated; only the caption
    // goes through the dictionary.
    name = action->name();
    caption = core::translateWideKey(action->getPostInstallText().c_str());
    ticked = action->getPostInstallMode() == model::kPostInstallTicked;
    return true;
  }
  return false;
}

bool EndInstallPage::runPostInstallAction(const CString& name) {
  const std::set<CString> selection{name};
  return installer_.customActions().runByName(u"POST-EXIT", &selection, false);
}

// A backup run skips the result test, so it can offer the launch after a failure too; the other
// listed modes need success or no changes. Removal, repair and start never offer it.
bool EndInstallPage::isLaunchOffered() const {
  const int32_t mode = installer_.pageSequence().runMode();
  const int32_t result = installer_.getInstallResult();
  const bool modeOffers = mode == engine::kModeNewInstallation || mode == engine::kModeUpdate ||
                          mode == engine::kModeMaintenance || mode == engine::kModeInstalled ||
                          mode == engine::kModeOlderInstallation || mode == engine::kModeBackup;
  if (!modeOffers || (mode != engine::kModeBackup && !isSuccessfulResult(result))) return false;
  if (installer_.options().configMode == engine::kConfigMake) return false;
  int32_t target = 0;
  int32_t running = 0;
  // The platform and the input services must report the same device type, and no restart may be
  // due: a restart would end the program just launched.
  installer_.getPlatformServices()->getDeviceType(target, false);
  installer_.getInputServices()->getDeviceType(running, false);
  if (target != running || mustRebootTotalStation() || isRebootRequired()) return false;
  return !installer_.getLaunchProgram().IsEmpty();
}

CString EndInstallPage::title() const {
  return endPageTitle(installer_.pageSequence().runMode(), installer_.getInstallResult(),
                      installer_.options().configMode == engine::kConfigMake);
}

// What became of a full-backup restore the run made, as a paragraph; empty without one.
CString EndInstallPage::restoreParagraph() const {
  // Each text ends with a blank line, so another paragraph can follow it without a separator.
  // resultText also searches for this exact text to see whether it is already there.
  switch (installer_.getFullBackupRestoreResult()) {
    case engine::kRestoreFailed:
      return installer_.fullBackupRestoreFilledStorage()
                 ? core::translate("Some files of the full backup couldn't be restored: the storage is full\n\n")
                 : core::translate("Some files of the full backup couldn't be restored\n\n");
    case engine::kRestoreFinished: return core::translate("All files of the full backup were successfully restored\n\n");
    default: return CString();
  }
}

// The reason goes in last: inserted earlier, a blank line inside it could be taken for the end of
// the first paragraph, and the restore paragraph would land in its middle.
CString EndInstallPage::resultText() const {
  CString text = outcomeText();
  // A maintenance run restores too when an earlier run left its restore
  // unfinished: its outcome follows the first paragraph.
  const CString restored = restoreParagraph();
  const int paragraph = text.Find(u"\n\n");
  // The text of a successful new installation already holds the paragraph, and the search prevents
  // a second copy. A text without a blank line, such as a failed update's, has no place for it and
  // stays as it is. The 2 skips both line breaks, so the paragraph starts right behind the blank
  // line.
  if (!restored.IsEmpty() && text.Find(restored.c_str()) < 0 && paragraph >= 0) {
    text = text.Left(paragraph + 2) + restored + text.Mid(paragraph + 2);
  }
  const int32_t result = installer_.getInstallResult();
  const CString& reason = installer_.getFailureReason();
  // A cancelled run does not count as failed, so no reason is shown for it.
  const bool failed = result == engine::kResultFailed || result == engine::kResultRollbackFailed ||
                      result == engine::kResultRolledBack;
  if (!failed || reason.IsEmpty() || installer_.options().configMode == engine::kConfigMake) return text;
  // The reason stands right below the outcome's first line.
  const int end = text.Find(u'\n');
  if (end < 0) return text + u"\n" + reason;
  // With "Installation failed." above "Click 'Finish' to exit the wizard." and the reason "Disk
  // full", the result is three lines with "Disk full" in the middle. If a blank line followed the
  // first line, it now follows the reason.
  return text.Left(end + 1) + reason + u"\n" + text.Mid(end + 1);
}

// Earlier branches hide later ones: making a configuration comes first, then the two rollback
// results, which use the update wording in every mode, and only then the mode's own text.
CString EndInstallPage::outcomeText() const {
  const int32_t result = installer_.getInstallResult();
  const CString name = installer_.getProgramName();
  if (installer_.options().configMode == engine::kConfigMake) {
    return filled(result == engine::kResultSuccess ? "Administrative log file {1} correctly saved."
                                                   : "Error saving administrative log file: {1}",
                  installer_.options().configFile);
  }
  if (result == engine::kResultRollbackFailed) {
    return filled("Update of {1} installation was unsuccessful.\nIt was not possible to rollback to the previous "
                  "installed program.\nClick 'Finish' to exit the wizard.",
                  name);
  }
  if (result == engine::kResultRolledBack) {
    return filled("Update of {1} installation was unsuccessful.\nThe program has been successfully rolled back to "
                  "the previous state.\nClick 'Finish' to exit the wizard.",
                  name);
  }
  const bool skipped = installer_.isSkippingSkippableFeatures();
  switch (installer_.pageSequence().runMode()) {
    // Start has a text for a failure only; for the other results that get here it is empty, and
    // resultText leaves it so.
    case engine::kModeStart:
      return result == engine::kResultFailed
                 ? core::translate("It is not possible to update the current installed version with this installer.\n"
                                   "Please, uninstall the program and then execute this installer again.")
                 : CString();
    case engine::kModeNewInstallation:
    case engine::kModeOlderInstallation: {
      // A cancelled installation did not fail: the title says it was canceled.
      if (result == engine::kResultCancelled) {
        return core::translate("The installation was canceled.\nClick 'Finish' to exit the wizard.");
      }
      if (!isSuccessfulResult(result)) return core::translate("Installation failed.\nClick 'Finish' to exit the wizard.");
      // The pieces are translated separately and bring their own line breaks, so the order of the
      // additions is the order on the page: outcome, skipped features, restore, closing sentence.
      CString text = filled("{1} was successfully installed on your device.\n\n", name);
      if (skipped) {
        text += core::translate("Some features have been skipped due to an installation/download error. They can be "
                                "installed afterwards.\n");
      }
      text += restoreParagraph();
      // This is the same test by which finish restarts without asking, so the sentence agrees with
      // what follows.
      text += core::translate(mustRebootTotalStation()
                                  ? "Click 'Finish' to exit the wizard and reboot the total station."
                                  : "Click 'Finish' to exit the wizard.");
      return text;
    }
    case engine::kModeUpdate:
      if (result == engine::kResultSuccess) {
        return filled("{1} was successfully updated.\n\nClick 'Finish' to exit the wizard.", name);
      }
      if (result == engine::kResultNoChanges) {
        return core::translate("The program was already updated to the latest version.\n\nClick 'Finish' to exit the wizard.");
      }
      return filled("Update of {1} installation was unsuccessful.\nClick 'Finish' to exit the wizard.", name);
    case engine::kModeMaintenance:
    case engine::kModeInstalled:
    case engine::kModeRepairMissing:
    case engine::kModeRepair:
      if (result == engine::kResultSuccess) {
        return filled(skipped ? "Successfully finished performing maintenance of {1}.\n\nSome features have been "
                                "skipped due to an installation/download error. They can be installed afterwards."
                                "\n\nClick 'Finish' to exit the wizard."
                              : "Successfully finished performing maintenance of {1}.\n\nClick 'Finish' to exit the wizard.",
                      name);
      }
      // No changes means up to date only if no feature was skipped; with skipped ones the run
      // falls through to the unsuccessful text.
      if (result == engine::kResultNoChanges && !skipped) {
        return core::translate("The program was already updated to the latest version.\n\nClick 'Finish' to exit the wizard.");
      }
      return filled("Update of {1} installation was unsuccessful.\nClick 'Finish' to exit the wizard.", name);
    case engine::kModeRemoval:
      return isSuccessfulResult(result) ? removedText(name)
                                        : core::translate("Uninstallation failed.\nClick 'Finish' to exit the wizard.");
    case engine::kModeNewInstaller:
      // Only plain success counts here, as in endPageTitle, where a download without changes is
      // titled as failed. The dialog's "Start" caption hangs on the same condition.
      return core::translate(result == engine::kResultSuccess
                                 ? "The installer of the new version has been downloaded.\n\nClick 'Start' to begin the "
                                   "installation."
                                 : "Failed to download the installer of the new version.\nClick 'Finish' to exit the "
                                   "wizard.");
    case engine::kModeBackup:
      if (isSuccessfulResult(result)) {
        return core::translate("The backup operation has successfully completed.\n\nTo restore a backup, please run "
                               "the installer again and select 'Restore from backup'.\nClick 'Finish' to exit the "
                               "wizard.");
      }
      if (result == engine::kResultCancelled) {
        return core::translate("Backup operation terminated by user.\n\nClick 'Finish' to exit the wizard.");
      }
      return core::translate("An error occurred while executing the backup operation.\n\nClick 'Finish' to exit the "
                             "wizard.");
    default:
      return CString();
  }
}

// Depends on the options and the device type alone; the install result plays no part.
bool EndInstallPage::mustRebootTotalStation() const {
  const engine::InstallerOptions& options = installer_.options();
  if (options.createBackup || options.updateMode == engine::kUpdateModeNewVersion) return false;
  int32_t deviceType = 0;
  installer_.getPlatformServices()->getDeviceType(deviceType, false);
  return platform::isTotalStationController(deviceType);
}

// Narrower than the installer's method of the same name, which it asks last: a run with no changes
// gives false although isSuccessfulResult accepts it, and so does one with noWelcome set.
// writeActiveSetupRegistrations asks the installer directly and is not bound by these limits.
bool EndInstallPage::isRebootRequired() const {
  if (installer_.getInstallResult() != engine::kResultSuccess || installer_.options().noWelcome) return false;
  return installer_.isRebootRequired();
}

bool EndInstallPage::writeActiveSetupRegistrations() {
  // Having nothing to write counts as success, so true does not prove that the keys exist.
  if (!installer_.isRebootRequired() || installer_.getInstalledProduct()->getPendingPathCount() <= 0) return true;
  CString command = platform::combinePath(installer_.getInstallerDataFolder(), u"setup.exe");
  command.Replace(u'/', u'\\');
  CString version = installer_.projectSettings().programVersionText();
  // Active Setup expects commas in its version value: 4.10.2 becomes 4,10,2.
  version.Replace(u'.', u',');
  const CString uuid = installer_.projectSettings().programUuid();
  struct Component {
    CString key;
    const char16_t* label;
    const char16_t* format;
  };
  // Both keys carry the same uuid; the leading > makes the second a component of its own, with its
  // own command line. Each format takes the setup path as its only argument.
  const Component components[] = {
      {CString(kActiveSetupKey) + uuid, u"Component registrations", u"%s finalize_registrations"},
      {CString(kActiveSetupKey) + u">" + uuid, u"Validation", u"%s validate_registrations"},
  };
  auto services = installer_.getPlatformServices();
  bool written = true;
  for (const Component& component : components) {
    const CString stubPath = CString::Formatted(component.format, command.c_str());
    const CString title = CString::Formatted(u"%s - %s", installer_.getProgramName().c_str(), component.label);
    // The earlier outcome stands last in the chain, so a failed first component does not keep the
    // second from being tried. Within one component the first failed write skips the rest: if
    // StubPath fails, Version is not written, IsInstalled is already there, and the method returns
    // false.
    written = services->writeRegistryString(os::HKEY_LOCAL_MACHINE, component.key, 0, CString(), title, false) &&
              services->writeRegistryDword(os::HKEY_LOCAL_MACHINE, component.key, 0, u"IsInstalled", 1) &&
              services->writeRegistryString(os::HKEY_LOCAL_MACHINE, component.key, 0, u"StubPath", stubPath, false) &&
              services->writeRegistryString(os::HKEY_LOCAL_MACHINE, component.key, 0, u"Version", version, false) &&
              written;
  }
  if (!written) engine::adminLogSection(u"Cannot write the registrations to finish after the restart");
  return written;
}

// The registrations must be written before a restart code is returned, since they are to be run
// after that restart. A failure to write them is only logged and does not change the code.
int32_t EndInstallPage::finish(bool postInstallOk) {
  writeActiveSetupRegistrations();
  if (!postInstallOk) installer_.getMessages()->msgPostInstallFailed();
  if (mustRebootTotalStation()) return kEndRestartDevice;
  // Reached only when the device is not restarted unasked. The question appears only if a restart
  // is required, and a refusal ends the page with 0.
  if (isRebootRequired() && installer_.getMessages()->askReboot()) return kEndRestartDevice;
  return 0;
}

}  // namespace zet::wizard
