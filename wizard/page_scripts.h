// The scripts the wizard runs for its pages: a custom page's own scripts,
// the custom actions of a page's steps, the requirement and redistributable
// checks of a page change. Each runs on a thread of its own. One that ends
// soon (as most do) leaves the wizard as if it had run on the wizard's
// thread; while one takes longer, that thread goes on drawing the wizard
// and hears its cancel: the exit question's Yes stops the script, and the
// wizard ends once it has.
#pragma once

#include <functional>

#include "engine/installer.h"
#include "os/ui/types.h"

namespace zet::wizard {

class PageScripts {
 public:
  // Runs the installer's page scripts from now on, until it goes, beside
  // the wizard's window; `endWizard` ends the wizard when the user left
  // during a script, once the script has stopped.
  PageScripts(engine::Installer& installer, os::HWND wizard, std::function<void()> endWizard);
  ~PageScripts();
  PageScripts(const PageScripts&) = delete;
  PageScripts& operator=(const PageScripts&) = delete;

  // Whether a script runs beside the wizard now.
  bool running() const { return running_; }
  // Whether the user chose to leave during a script: what would run after
  // it does not, and the wizard shows no other page.
  bool leaving() const { return leaving_; }
  // The user's Yes to the exit question while a script runs.
  void leave();

 private:
  bool run(const std::function<bool()>& work);

  engine::Installer& installer_;
  os::HWND wizard_;
  std::function<void()> endWizard_;
  bool running_ = false;
  bool leaving_ = false;
};

// Whether the wizard waits for a script of a page now (read by a screen
// script, which takes a page as ready only once its scripts have run).
bool pageScriptRunning();

}  // namespace zet::wizard
