/*
 * Picks the dialog class for a page kind and supplies a plain one for kinds that have no class of
 * their own or whose handler does not fit. pageKindHasDialog() is the gate: makePageDialog() asks
 * it first, so the two agree on which kinds are passed over. The plain dialog takes its texts from
 * the kind, the page sequence and the handler, and leaves the decision on Next to the handler.
 */
#include "wizard/page_dialogs.h"

#include "core/format_text.h"
#include "core/translation_table.h"
#include "engine/page_sequence.h"
#include "model/custom_page.h"
#include "wizard/custom_page_dlg.h"
#include "wizard/destination_page_dlg.h"
#include "wizard/end_page_dlg.h"
#include "wizard/feature_selection_page_dlg.h"
#include "wizard/installation_page_dlg.h"
#include "wizard/license_page_dlg.h"
#include "wizard/new_version_page.h"
#include "wizard/new_version_page_dlg.h"
#include "wizard/prerequisites_page_dlg.h"
#include "wizard/welcome_page_dlg.h"

namespace zet::wizard {

namespace {

constexpr int kPageTextId = 1013;

// Always passes two arguments, so a text that uses only {1} can leave the second one empty.
CString filled(const char* key, const CString& first, const CString& second = CString()) {
  CString out;
  core::formatText(out, core::translate(key).c_str(), 2, first.c_str(), second.c_str());
  return out;
}

// The page of a kind whose handler is missing: its title and what the page is about, with Next
// and Back. Next runs the handler's own advance, so that a page does here
// what it does in a run without the wizard.
class PlainPageDlg : public CWizardPageDlg {
 public:
  // The page may be null; the members below test it before use.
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
      default:
        // Other kinds take the title from their record in the page sequence; without a record the
        // title is empty.
        if (auto record = installer_.pageSequence().getPageHandler(kind_)) return record->title();
        return CString();
    }
  }

  // The first page and a page that does not go back offer no Back.
  bool isBackVisible() override {
    // Index 0 is the start of the sequence, with nothing to go back to, whatever the handler says.
    if (installer_.pageSequence().currentIndex() == 0) return false;
    return !page_ || page_->canGoBack();
  }

  // A page without a handler has nothing to refuse, so Next goes on.
  bool onNext() override { return !page_ || page_->onNext(); }

 private:
  CString text() {
    switch (kind_) {
      case engine::kPagePrerequisites:
        return core::translate(
            "The installer checks its package, the device and the update server before it goes on.\n\nClick Next "
            "to run the checks.");
      case engine::kPageNewVersion:
        // The cast gives null for a missing handler as well as for one of another class, and the
        // version text is empty when there is no offer. All three end in the text below. Version
        // 2.0 of Demo reads "Version 2.0 of Demo is available."
        if (auto* offer = dynamic_cast<NewVersionPage*>(page_); offer && !offer->versionText().IsEmpty()) {
          return filled("Version {1} of {2} is available.", offer->versionText(), installer_.getProgramName());
        }
        return core::translate("No newer version is offered.");
      default:
        return CString();
    }
  }

  int32_t kind_;
};

}  // namespace

bool pageKindHasDialog(int32_t kind) {
  switch (kind) {
    case engine::kPageTethered:
    case engine::kPageUsers:
    case engine::kPageDestinationWin32:
    case engine::kPageRedistributables:
      return false;
    default:
      // Every other kind from the prerequisites page up to the last custom page counts, even one
      // that makePageDialog() has no case for: it gets the plain page.
      return kind >= engine::kPagePrerequisites && kind <= engine::kLastCustomPage;
  }
}

std::unique_ptr<CWizardPageDlg> makePageDialog(int32_t kind, engine::Installer& installer, engine::WizardPage* page,
                                               os::CWnd* wizard) {
  // Must stay ahead of the switch, because the plain page at the end would otherwise be made for
  // kinds that are to be passed over. Beyond this line the result is not null.
  if (!pageKindHasDialog(kind)) return nullptr;
  switch (kind) {
    case engine::kPageInstallation:
      return std::make_unique<CInstallProgressDlg>(installer, dynamic_cast<InstallationPage*>(page), wizard);
    case engine::kPageEndInstall:
      return std::make_unique<CEndInstallDlg>(installer, dynamic_cast<EndInstallPage*>(page), wizard);
    case engine::kPageDestination:
      return std::make_unique<DestinationPageDlg>(installer, page, wizard);
    case engine::kPageFeatureSelection:
      return std::make_unique<FeatureSelectionPageDlg>(installer, page, wizard);
    case engine::kPageWelcome:
      return std::make_unique<CWelcomePageDlg>(installer, page, wizard);
    case engine::kPageLicense:
      return std::make_unique<CLicensePageDlg>(installer, page, wizard);
    case engine::kPagePrerequisites:
      // This dialog needs a handler of the matching class. With null or another class the case
      // breaks out to the plain page; the new-version and custom pages do the same.
      if (auto* checks = dynamic_cast<PrerequisitePage*>(page)) {
        return std::make_unique<CPrerequisitesPageDlg>(installer, checks, wizard);
      }
      break;
    case engine::kPageNewVersion:
      if (auto* offer = dynamic_cast<NewVersionPage*>(page)) return std::make_unique<CNewVersionDlg>(installer, offer, wizard);
      break;
    default:
      if (kind >= engine::kFirstCustomPage && kind <= engine::kLastCustomPage && dynamic_cast<CustomPage*>(page)) {
        return std::make_unique<CustomPageDlg>(installer, page, wizard);
      }
      break;
  }
  return std::make_unique<PlainPageDlg>(kind, installer, page, wizard);
}

}  // namespace zet::wizard
