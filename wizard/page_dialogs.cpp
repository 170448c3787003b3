#include "wizard/page_dialogs.h"

#include "core/format_text.h"
#include "core/translation_table.h"
#include "engine/page_sequence.h"
#include "model/custom_page.h"
#include "platform/path_functions.h"
#include "platform/storages.h"
#include "wizard/destination_page.h"
#include "wizard/destination_page_dlg.h"
#include "wizard/end_page.h"
#include "wizard/end_page_dlg.h"
#include "wizard/feature_selection_page_dlg.h"
#include "wizard/installation_page_dlg.h"
#include "wizard/installer_app.h"
#include "wizard/license_page_dlg.h"
#include "wizard/new_version_page.h"
#include "wizard/user_selection_page_dlg.h"
#include "wizard/new_version_page_dlg.h"
#include "wizard/prerequisites_page_dlg.h"
#include "wizard/welcome_page.h"
#include "wizard/welcome_page_dlg.h"

namespace zet::wizard {

namespace {

constexpr int kPageTextId = 1013;

CString filled(const char* key, const CString& first, const CString& second = CString()) {
  CString out;
  core::formatText(out, core::translate(key).c_str(), 2, first.c_str(), second.c_str());
  return out;
}

// The page until its own dialog is written: its title and what the page is
// about, with Next and Back. Next runs the handler's own advance, so that a
// page does here what it does in a run without the wizard.
class PlainPageDlg : public CWizardPageDlg {
 public:
  PlainPageDlg(int32_t kind, engine::Installer& installer, engine::WizardPage* page, os::CWnd* wizard)
      : CWizardPageDlg(ui::makeDialogIdRecord(kPlainPageTemplates[0], kPlainPageTemplates[1], kPlainPageTemplates[2],
                                              kPlainPageTemplates[3]),
                       installer, page, wizard),
        kind_(kind) {}

  int GetPageKind() override { return kind_; }

  void initPage() override {
    setItemText(kPageTextId, text());
    CWizardPageDlg::initPage();
  }

  CString title() override {
    switch (kind_) {
      case engine::kPagePrerequisites:
        return core::translate("Checking requirements");
      case engine::kPageNewVersion:
        return core::translate("New version available");
      case engine::kPageWelcome:
        return welcomeTitle();
      case engine::kPageLicense:
        return core::translate("License Agreement");
      case engine::kPageDestination:
        return core::translate("Destination selection");
      case engine::kPageFeatureSelection:
        return core::translate("Feature selection");
      case engine::kPageInstallation:
        return core::translate("Installation");
      case engine::kPageEndInstall:
        if (auto* end = dynamic_cast<EndInstallPage*>(page_)) return end->title();
        return core::translate("Installation completed");
      default:
        if (auto record = installer_.pageSequence().getPageHandler(kind_)) return record->title();
        return CString();
    }
  }

  CString nextCaption() override {
    if (kind_ == engine::kPageEndInstall) return core::translate("Finish");
    return CWizardPageDlg::nextCaption();
  }

  // The first page, a page that does not go back and the pages that run on
  // their own offer no Back.
  bool isBackVisible() override {
    if (kind_ == engine::kPageInstallation || kind_ == engine::kPageEndInstall) return false;
    if (installer_.pageSequence().currentIndex() == 0) return false;
    return !page_ || page_->canGoBack();
  }
  bool isNextVisible() override { return kind_ != engine::kPageInstallation; }
  bool isNextEnabled() override { return kind_ != engine::kPageLicense || !page_ || page_->isReady(); }

  bool onNext() override {
    if (kind_ == engine::kPageDestination && !checkDestinationSpace(installer_)) return false;
    if (kind_ == engine::kPageFeatureSelection && !checkInstallSpace(installer_)) return false;
    return !page_ || page_->onNext();
  }

  // The installation starts as soon as its page is up, and the wizard moves
  // to the end page when it is over.
  void OnDeferredInit() override {
    CWizardPageDlg::OnDeferredInit();
    if (kind_ != engine::kPageInstallation) return;
    setItemText(kPageTextId, filled("Installing {1}. Please wait...", installer_.getProgramName()));
    UpdateWindow();
    if (!page_ || page_->onNext()) {
      postToWizard(kMsgWizardNext);
    } else {
      setItemText(kPageTextId, core::translate("The installation did not complete."));
    }
  }

 private:
  CString welcomeTitle() {
    auto* welcome = dynamic_cast<WelcomePage*>(page_);
    switch (welcome ? welcome->variant() : WelcomeVariant::kNewInstallation) {
      case WelcomeVariant::kMaintenance:
      case WelcomeVariant::kMaintenanceWithoutRepair:
        return core::translate("Update or remove the program");
      case WelcomeVariant::kUpdate:
        return core::translate("Update the program");
      case WelcomeVariant::kBrokenInstallation:
        return core::translate("Repair the program");
      default:
        return filled("Welcome to {1} wizard", installer_.getProgramName());
    }
  }

  CString text() {
    const CString program = installer_.getProgramName();
    switch (kind_) {
      case engine::kPagePrerequisites:
        return core::translate(
            "The installer checks its package, the device and the update server before it goes on.\n\nClick Next "
            "to run the checks.");
      case engine::kPageNewVersion:
        if (auto* offer = dynamic_cast<NewVersionPage*>(page_); offer && !offer->versionText().IsEmpty()) {
          return filled("Version {1} of {2} is available.", offer->versionText(), program);
        }
        return core::translate("No newer version is offered.");
      case engine::kPageWelcome:
        return filled("The {1} wizard will install {2} on your computer.\n\nClick Next to continue.",
                      installerTitle(installer_, false), program);
      case engine::kPageLicense:
        return core::translate("Please read the following license agreement carefully.");
      case engine::kPageDestination:
        return destinationText();
      case engine::kPageFeatureSelection:
        return filled("The features of {1} chosen for this device will be installed.", program);
      case engine::kPageInstallation:
        return filled("{1} is about to be installed.", program);
      case engine::kPageEndInstall:
        if (auto* end = dynamic_cast<EndInstallPage*>(page_)) return end->resultText();
        return CString();
      default:
        return CString();
    }
  }

  CString destinationText() {
    auto* destination = dynamic_cast<DestinationPage*>(page_);
    if (!destination) return CString();
    const auto& storages = destination->loadStorages();
    const std::size_t index = destination->chosenIndex();
    if (index >= storages.size()) return core::translate("No storage was found on the device.");
    // Where the page will put the program when the user goes on.
    const CString folder = platform::combinePath(
        platform::resolveProgramFilesFolder(*installer_.getPlatformServices(), storages[index]),
        productFolderName(installer_, false));
    CString shown = folder;
    shown.Replace(u'/', u'\\');
    return filled("{1} will be installed in {2}.", installer_.getProgramName(), shown);
  }

  int32_t kind_;
};

}  // namespace

bool pageKindHasDialog(int32_t kind) {
  switch (kind) {
    case engine::kPageTethered:
    case engine::kPageDestinationWin32:
    case engine::kPageRedistributables:
      return false;
    default:
      return kind >= engine::kPagePrerequisites && kind <= engine::kLastCustomPage;
  }
}

std::unique_ptr<CWizardPageDlg> makePageDialog(int32_t kind, engine::Installer& installer, engine::WizardPage* page,
                                               os::CWnd* wizard) {
  if (!pageKindHasDialog(kind)) return nullptr;
  switch (kind) {
    case engine::kPageInstallation:
      return std::make_unique<CInstallProgressDlg>(installer, dynamic_cast<InstallationPage*>(page), wizard);
    case engine::kPageEndInstall:
      return std::make_unique<CEndInstallDlg>(installer, dynamic_cast<EndInstallPage*>(page), wizard);
    case engine::kPageUsers:
      return std::make_unique<UserSelectionPageDlg>(installer, page, wizard);
    case engine::kPageDestination:
      return std::make_unique<DestinationPageDlg>(installer, page, wizard);
    case engine::kPageFeatureSelection:
      return std::make_unique<FeatureSelectionPageDlg>(installer, page, wizard);
    case engine::kPageWelcome:
      return std::make_unique<CWelcomePageDlg>(installer, page, wizard);
    case engine::kPageLicense:
      return std::make_unique<CLicensePageDlg>(installer, page, wizard);
    case engine::kPagePrerequisites:
      if (auto* checks = dynamic_cast<PrerequisitePage*>(page)) {
        return std::make_unique<CPrerequisitesPageDlg>(installer, checks, wizard);
      }
      break;
    case engine::kPageNewVersion:
      if (auto* offer = dynamic_cast<NewVersionPage*>(page)) return std::make_unique<CNewVersionDlg>(installer, offer, wizard);
      break;
    default:
      break;
  }
  return std::make_unique<PlainPageDlg>(kind, installer, page, wizard);
}

}  // namespace zet::wizard
