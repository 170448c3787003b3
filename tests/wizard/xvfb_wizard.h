// The real installer on a real X server, driven as a person drives it: Xvfb
// started for the run, the installer's window found with xdotool, pages
// recognised by the window's title, clicks at the controls' places and
// typed keys, and screenshots kept under the build folder.
//
// A control's place comes from the window tree that uishot dumps for the
// page's dialog template at the device's screen size, fitted as the wizard
// fits its pages: to the screen below the header band.
#pragma once

#include <future>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_device.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {

// Dialog templates of the wizard's pages on portrait screens.
enum WizardPage {
  kPrerequisitesPage = 31201,
  kWelcomePage = 31301,
  kDestinationPage = 31411,
  kFeaturePage = 31401,
  kInstallationPage = 31101,
  kEndPage = 31151,
};

// Controls shared by every page.
constexpr int kBackButton = 1008;
constexpr int kNextButton = 1009;

class XvfbWizard {
 public:
  // Whether the host has Xvfb, xdotool, xwd and ImageMagick's import.
  static bool toolsPresent();

  // Starts an X server; the shots go to build/xvfb-shots/<name>.
  explicit XvfbWizard(const std::string& name);
  // Ends the installer (by ending its X server) when it is still running.
  ~XvfbWizard();
  XvfbWizard(const XvfbWizard&) = delete;
  XvfbWizard& operator=(const XvfbWizard&) = delete;

  bool serverUp() const { return !display_.empty(); }
  const std::string& shots() const { return shots_; }

  // Starts "/<installer>" on the device, whose screen ("240x320") it sets,
  // and waits for its window to show and take the keyboard focus. False
  // when no window came or it did not take the keys.
  bool start(const TempDevice& device, const std::string& screen, const std::string& installer,
             const std::vector<std::string>& arguments = {});

  // Waits until the window's title is `title` (the active window's caption:
  // the wizard with its page position, or a box over it).
  bool waitForTitle(const std::string& title);
  // The window's title now.
  std::string title() const;

  // A click at a point of the device screen.
  void tap(int x, int y);
  // The pointer to a corner of the X screen, away from the installer's window.
  void movePointerOff();
  // The button held down at a point for that long, then released.
  void hold(int x, int y, int milliseconds);
  // A click at the middle of a page's control.
  void tapControl(WizardPage page, int id);
  // Keys by their X names ("Return", "Down"), each pressed and released.
  void key(const std::string& keys);
  // Text typed into the focused control.
  void type(const std::string& text);

  // Keeps "<n>-<label>.png" of the window once its picture has settled (or
  // at once for a picture that keeps moving); its path.
  std::string shot(const std::string& label, bool settled = true);
  // "RRGGBB" of a point of the device screen in a shot.
  std::string pixel(const std::string& shotPath, int x, int y) const;
  // What xprop says of a property of the window.
  std::string property(const std::string& name) const;

  // Waits for the installer to end; status -1 when it did not.
  SetupRun finish();
  // For pages that share a title (the installation and its end page): taps
  // the control until the installer ends. A tap on a page that does not
  // take it yet (a disabled button) does nothing.
  SetupRun finishWith(WizardPage page, int id);

 private:
  std::string x(const std::string& command) const;
  // The xdotool command that moves the pointer to a point of the device screen.
  std::string pointerTo(int x, int y) const;
  std::string grab() const;
  struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  Rect controlRect(WizardPage page, int id);

  std::string shots_;
  TempDir work_;
  std::string display_;
  std::string serverPid_;
  std::string window_;
  int width_ = 0;
  int height_ = 0;
  int zoom_ = 1;
  int shotCount_ = 0;
  std::map<WizardPage, std::string> trees_;
  std::future<SetupRun> run_;
};

}  // namespace zet::test
