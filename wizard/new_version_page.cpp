/*
 * Looks up the offer once, when the page is built, and keeps the user's choice both in the page
 * and for the process.
 */
#include "wizard/new_version_page.h"

namespace zet::wizard {
namespace {

// The last choice made on the page in this process.
int32_t lastChoice = kChoiceDownloadNewVersion;

}  // namespace

NewVersionPage::NewVersionPage(engine::Installer& installer) : installer_(installer), choice_(lastChoice) {
  const model::FullInstaller* package = nullptr;
  if (installer_.findNewerUpdatePackage(package, version_, subscription_)) {
    offer_ = NewVersionOffer::kFullInstaller;
  } else {
    // Drops whatever the search left, so versionText() can tell a full installer by version_
    // alone.
    version_.reset();
    subscription_ = false;
    emptyInstaller_ = installer_.findNewerEmptyInstaller();
    if (emptyInstaller_) offer_ = NewVersionOffer::kEmptyInstaller;
  }
  // Overrules a remembered download choice for this page only; lastChoice stays as it was.
  if (!subscription_) choice_ = kChoiceKeepCurrentVersion;
}

CString NewVersionPage::versionText() const {
  if (version_) return version_->ver.toString();
  return emptyInstaller_ ? CString::Formatted(u"%d", emptyInstaller_->revision) : CString();
}

void NewVersionPage::setChoice(int32_t choice) {
  choice_ = choice;
  lastChoice = choice;
}

}  // namespace zet::wizard
