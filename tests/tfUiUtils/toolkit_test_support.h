// Support for the toolkit's tests: a headless screen of a given size on a
// virtual clock, running a dialog modally while a script plays its input,
// and reading the window-tree dump back.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/device/clock.h"
#include "os/ui/classlib/dialog.h"
#include "os/ui/present/headless.h"
#include "os/ui/types.h"

namespace zet::ui::test {

// A headless screen of the given size with the standard controls
// registered, the device clock held still (it moves only by advance and
// the script's waits), the toolkit's resource module as the default one
// and the calling thread as the user-interface thread. Windows left behind
// are destroyed and the dialog stack emptied when it goes.
class HeadlessScreen {
 public:
  HeadlessScreen(int width, int height, int dpi = 0);
  ~HeadlessScreen();
  HeadlessScreen(const HeadlessScreen&) = delete;
  HeadlessScreen& operator=(const HeadlessScreen&) = delete;

  // Swaps width and height; top-level windows get WM_SETTINGCHANGE (0x3002 added by the toolkit's rule).
  void rotate();
  void resize(int width, int height);
  // Moves the virtual clock on and handles what became due.
  void advance(uint32_t milliseconds);
  // Handles this thread's messages until none is left (bounded).
  void settle();
  // Plays a uishot-style script ("tap 10 10; key RETURN; wait 100") on this thread.
  bool play(const std::string& script);
  uint32_t ticks() const;
  // The virtual clock itself (moving it does not handle any message).
  os::ManualClock& clock();
  // Plays one step of a parsed script.
  void playAction(const os::InputAction& action);
  // The screen of the running test; null when none.
  static HeadlessScreen* current();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs the dialog modally (a HeadlessScreen must exist); after each idle spell the next step of the
// script is played. When the steps are used up and the dialog is still
// open, `whenDone` runs (if given) and then the dialog is ended with -1
// (unless whenDone ended it). Gives DoModal's result.
intptr_t runModal(os::CDialog& dialog, const std::string& script,
                  const std::function<void(os::CDialog&)>& whenDone = {});
// Same, with a step function called at each idle spell (its index from 0)
// until it returns false.
intptr_t runModalSteps(os::CDialog& dialog, const std::function<bool(os::CDialog&, int step)>& step);

// One line of the window-tree dump.
struct TreeNode {
  int depth = 0;
  std::string className;
  int id = 0;
  std::string text;
  os::RECT rect{};  // screen coordinates
  unsigned long style = 0;
  bool visible = false;
  bool enabled = false;
  bool focus = false;
};
// The dump of the whole screen now, parsed.
std::vector<TreeNode> treeDump();
std::vector<TreeNode> parseTreeDump(const std::string& dump);
// The first node of that class (empty: any) and id; null when none.
const TreeNode* findNode(const std::vector<TreeNode>& nodes, const std::string& className, int id);

// A window's rectangle in its parent's client coordinates.
os::RECT childRect(os::HWND child);

}  // namespace zet::ui::test
