#include "wizard/new_version_page.h"

namespace zet::wizard {
namespace {

// The last choice made on the page in this process.
int32_t lastChoice = kChoiceDownloadNewVersion;

}  // namespace

NewVersionPage::NewVersionPage(engine::Installer& installer) : installer_(installer), choice_(lastChoice) {
  const model::FullInstaller* package = nullptr;
  if (!installer_.findNewerUpdatePackage(package, version_, subscription_)) version_.reset();
  if (!subscription_) choice_ = kChoiceKeepCurrentVersion;
}

CString NewVersionPage::versionText() const { return version_ ? version_->ver.toString() : CString(); }

void NewVersionPage::setChoice(int32_t choice) {
  choice_ = choice;
  lastChoice = choice;
}

}  // namespace zet::wizard
