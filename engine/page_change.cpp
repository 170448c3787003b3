// Moving between the wizard's pages: the handler of the new page replaces
// the old one, and the requirement checks stand before the pages that
// install.
#include "engine/admin_log.h"
#include "engine/installer.h"
#include "engine/requirement_checks.h"

namespace zet::engine {

// The requirements come with the features that need them: those of the
// selected features must hold before anything is installed.
bool Installer::runCheckScripts() {
  model::RequirementMap requirements;
  for (const auto& feature : selection_) {
    for (const auto& entry : feature->requirements().entries()) requirements.set(entry.first, entry.second);
  }
  for (const auto& entry : requirements.entries()) {
    CString message;
    if (!runCheckScript(*this, entry.first, entry.second, message)) {
      pendingMessage_ = message;
      // A check that gave no text of its own is named.
      noteFailureReason(message.IsEmpty() ? u"The requirement " + entry.first + u" is not met" : message);
      return false;
    }
  }
  return true;
}

bool Installer::runInstallsFeatures() const {
  const int32_t mode = pageSequence_->runMode();
  if (mode == kModeRemoval || mode == kModeBackup) return false;
  // At set-up the page is shown before the run mode is set.
  const bool backupOnly = options_.createBackup && options_.updateMode != kUpdateModeNewVersion;
  return !options_.uninstallMode && !backupOnly;
}

void Installer::noteFailureReason(const CString& reason) {
  if (failureReason_.IsEmpty()) failureReason_ = reason;
}

void Installer::setPageScriptRunner(PageScriptRunner runner) {
  pageScriptRunner_ = std::move(runner);
  pageScriptThread_ = pageScriptRunner_ ? std::this_thread::get_id() : std::thread::id();
}

bool Installer::runPageScripts(const std::function<bool()>& work) {
  // The thread first: the runner itself is the wizard thread's.
  if (std::this_thread::get_id() != pageScriptThread_.load() || !pageScriptRunner_) return work();
  return pageScriptRunner_(work);
}

bool Installer::runCustomActionHook(const CString& hookName, bool skipWhenMakingConfig) {
  return customActions_->runByName(hookName, nullptr, skipWhenMakingConfig);
}

void Installer::changePage(int32_t kind) {
  if (currentPage_) currentPage_->onLeave(kind);
  if ((kind == kPageRedistributables || kind == kPageInstallation) && runInstallsFeatures() && !runCheckScripts()) {
    if (checkFailure_ == 0) checkFailure_ = 2;
    installResult_ = kResultFailed;
    pageSequence_->goToPage(kPageEndInstall);
    return;
  }
  if (currentPage_) {
    adminLog(u"Exiting " + currentPage_->getName());
    adminLogFlush();
  }
  if (kind >= kPageTethered && kind <= kLastCustomPage && pageHandlerFactory_) {
    // The new handler is current before the old one goes.
    std::unique_ptr<WizardPage> previous = std::move(currentPage_);
    currentPage_ = pageHandlerFactory_(*this, kind);
    previous.reset();
    if (kind == kPageFeatureSelection && currentPage_) featureSelectionShown_ = true;
  }
  if (currentPage_) {
    adminLog(u"Entering into " + currentPage_->getName());
    adminLogFlush();
  }
}

void Installer::collectSelectionWithoutPage() {
  if (!pageHandlerFactory_) return;
  if (std::unique_ptr<WizardPage> page = pageHandlerFactory_(*this, kPageFeatureSelection)) page->collectSelection();
}

bool Installer::nextPageIfAllowed() {
  if (!currentPage_ || !currentPage_->isReady()) return false;
  return pageSequence_->goNext();
}

bool Installer::previousPage() {
  if (!currentPage_ || !currentPage_->canGoBack()) return false;
  return pageSequence_->goBack();
}

}  // namespace zet::engine
