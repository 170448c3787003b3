// The new-version page: the update server offers a newer version of the
// program than the one this installer installs. The user chooses between
// downloading and starting the newer installer and keeping this one; a run
// without a user keeps this one (its prerequisites page reports the offer).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/installer.h"
#include "engine/wizard_page.h"
#include "model/update_bulletin.h"

namespace zet::wizard {

// What the page offers.
enum class NewVersionOffer {
  kNone,
  // A full installer of a newer program version.
  kFullInstaller,
  // Only a newer build of the installer itself (an empty installer), which
  // installs this same program version.
  kEmptyInstaller,
};

// The choice of the page.
constexpr int32_t kChoiceDownloadNewVersion = 0;
constexpr int32_t kChoiceKeepCurrentVersion = 1;

class NewVersionPage : public engine::WizardPage {
 public:
  explicit NewVersionPage(engine::Installer& installer);

  CString getName() override { return u"New version page"; }

  // A newer program version outranks a newer build of the installer: the
  // full installer brings both.
  NewVersionOffer offer() const { return offer_; }
  // Empty when the bulletin offers no newer installer; for an empty
  // installer its build number.
  CString versionText() const;
  bool hasReleaseNotes() const { return version_ && !version_->releaseNotes.IsEmpty(); }
  CString releaseNotes() const { return version_ ? version_->releaseNotes : CString(); }
  // The offered installer matches this installer exactly: it is the one a
  // subscription entitles to, and the user may choose it.
  bool requiresSubscription() const { return subscription_; }
  int32_t choice() const { return choice_; }
  // Also remembered for a later visit of the page in this process.
  void setChoice(int32_t choice);

 private:
  engine::Installer& installer_;
  std::shared_ptr<model::BulletinVersion> version_;
  std::shared_ptr<model::EmptyInstaller> emptyInstaller_;
  NewVersionOffer offer_ = NewVersionOffer::kNone;
  bool subscription_ = false;
  int32_t choice_;
};

}  // namespace zet::wizard
