// The End of installation page: the outcome of the run in a title and a
// text chosen by the run mode and the install result, the registrations
// that finish a run needing a reboot, and whether the device is to be
// restarted. Without a dialog the page writes the outcome to the
// administrative log.
#pragma once

#include <cstdint>

#include "engine/installer.h"
#include "engine/wizard_page.h"
#include "os/cstring.h"

namespace zet::wizard {

// The end codes of the wizard that the application acts on.
constexpr int32_t kEndRestartDevice = 25;
constexpr int32_t kEndLaunchProgram = 26;

// Results 0 and 2 both end a run well; 2 only says nothing had to change.
inline bool isSuccessfulResult(int32_t result) {
  return result == engine::kResultSuccess || result == engine::kResultNoChanges;
}

// The translated title for the run mode and result ("Installation
// completed"); empty for the combinations without one.
CString endPageTitle(int32_t runMode, int32_t result, bool makingConfig);

class EndInstallPage : public engine::WizardPage {
 public:
  // Runs the "POST-ENTER" hook.
  explicit EndInstallPage(engine::Installer& installer);

  bool canGoBack() override { return false; }
  CString getName() override { return u"End install page"; }
  // Writes the registrations and the outcome; always true.
  bool onNext() override;

  CString title() const;
  // The translated result text, {1} filled with the program name; a
  // failure's reason is its second line.
  CString resultText() const;
  // A total-station controller is restarted after every installation that
  // was not a backup or a new installer's download.
  bool mustRebootTotalStation() const;
  // Only a run that changed the device asks for the restart it needs.
  bool isRebootRequired() const;
  // Writes the Active Setup components that finish the pending
  // registrations after the restart; false when one could not be written.
  bool writeActiveSetupRegistrations();
  // The first "POST-EXIT" action with a post-installation text: its name,
  // its caption and whether it is ticked at first; false when none is
  // offered (and never while making a configuration).
  bool offeredPostInstallAction(CString& name, CString& caption, bool& ticked) const;
  // Runs that action alone; its result.
  bool runPostInstallAction(const CString& name);
  // Whether launching the installed program is offered at the end.
  bool isLaunchOffered() const;
  // The end of the page with the post-installation action's result:
  // kEndRestartDevice when the device restarts, 0 otherwise.
  int32_t finish(bool postInstallOk);

 private:
  // The result text of the run mode and result.
  CString outcomeText() const;
  CString restoreParagraph() const;

  engine::Installer& installer_;
};

}  // namespace zet::wizard
