// The Redistributables page: no dialog of its own; it makes sure that each
// redistributable the installation needs and that is not present yet can
// be installed: from the installer's payload, or downloaded from the
// address the definition or the update bulletin gives its package.
#pragma once

#include <vector>

#include "engine/installer.h"
#include "engine/wizard_page.h"
#include "os/cstring.h"

namespace zet::wizard {

class RedistributablesPage : public engine::WizardPage {
 public:
  // Gathers the required redistributables with their checks.
  explicit RedistributablesPage(engine::Installer& installer);

  CString getName() override { return u"Redistributables page"; }
  // Passes when every redistributable still to install has its package,
  // asking the update bulletin for those the payload lacks; otherwise shows
  // the check's text, logs and refuses.
  bool onNext() override;

 private:
  std::vector<CString> unavailableNames() const;
  // Takes the download data of the missing names from the bulletin's
  // latest version; true when it names every one.
  bool getFromBulletin(const std::vector<CString>& missing);

  engine::Installer& installer_;
  // The required names the catalogue does not report as present.
  std::vector<CString> toInstall_;
};

}  // namespace zet::wizard
