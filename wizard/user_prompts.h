// The prompts of the wizard: every question and message of the run is shown
// to the user in a message box with the installer's title.
#pragma once

#include <cstdint>

#include "engine/installer_messages.h"
#include "os/cstring.h"

namespace zet::wizard {

class UserPrompts : public engine::InstallerMessages {
 public:
  UserPrompts() = default;

  // The box's button.
  int showPrompt(const CString& text, uint32_t style, bool withTitle);
  // The text goes to the administrative log as well.
  void showMessage(const CString& text, int32_t severity, bool withTitle) override;
};

// The title of the prompts: the installer's title, with the short name on
// the small screen when asked for; "TARVEN Installer" before an installer
// exists.
CString promptTitle(const engine::InstallerMessages& prompts, bool withTitle);

}  // namespace zet::wizard
