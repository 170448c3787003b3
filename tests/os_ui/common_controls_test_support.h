// Helpers for the tests of the list view, header, tree view and menus:
// a screen of a given size, input played from inside a modal loop, and
// screenshots.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "tests/os_ui/ui_test_support.h"

namespace zet::os::test {

// A fresh 240x320 screen with every control class registered, and every window gone afterwards.
class CommonControlScreen {
 public:
  explicit CommonControlScreen(int width = 240, int height = 320);
  ~CommonControlScreen();
  VirtualTime time;
};

// Runs each step, one per idle spell of the modal loop that `run` enters;
// when the steps are used up, cancels any menu still shown so that a
// failing test ends rather than waits.
void duringModal(std::vector<std::function<void()>> steps, const std::function<void()>& run);

void tap(POINT screenPoint);
void press(UINT key);
// The screen rectangle of the shown menu window (the innermost one).
RECT shownMenuRect();
// Paints everything pending and writes the screen to `name`.png in the test's output folder.
std::string screenshot(const std::string& name);

}  // namespace zet::os::test
