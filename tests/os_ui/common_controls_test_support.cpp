/*
 * Drives the screen for control tests by playing stylus and key input, running steps inside a
 * modal loop and saving pictures. The idle hook is shared state: duringModal sets it for one run
 * and clears it, and the screen's destructor clears it again.
 */
#include "tests/os_ui/common_controls_test_support.h"

#include <cstdlib>
#include <filesystem>

#include "os/ui/controls/common_controls.h"
#include "os/ui/controls/controls.h"
#include "os/ui/controls/menu.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/screen.h"
#include "os/ui/present/headless.h"
#include "os/ui/present/input.h"

namespace zet::os::test {

CommonControlScreen::CommonControlScreen(int width, int height) {
  registerStandardControls();
  setScreenSize(width, height);
}

CommonControlScreen::~CommonControlScreen() { setIdleHook({}); }

void duringModal(std::vector<std::function<void()>> steps, const std::function<void()>& run) {
  size_t next = 0;
  // The hook refers to locals of this function, so it has to be gone before they are.
  setIdleHook([&](long) {
    if (next < steps.size()) {
      steps[next++]();
    } else {
      for (HWND h : topLevelWindows()) {
        if (windowClassName(h) == kMenuWindowClass) sendMessage(h, WM_CANCELMODE, 0, 0);
      }
    }
    return true;
  });
  run();
  setIdleHook({});
}

void tap(POINT p) {
  stylusDown(p);
  stylusUp(p);
}

void press(UINT key) {
  keyDown(key);
  keyUp(key);
}

// Stays an empty rectangle when no menu is shown; otherwise the first menu window listed wins.
RECT shownMenuRect() {
  RECT r{};
  for (HWND h : topLevelWindows()) {
    if (windowClassName(h) == kMenuWindowClass) {
      getWindowRect(h, &r);
      break;
    }
  }
  return r;
}

std::string screenshot(const std::string& name) {
  // Repaints every window and pumps before the pixels are written, so the picture holds no stale
  // content.
  for (HWND h : topLevelWindows()) redrawWindow(h, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pump();
  const char* dir = std::getenv("ZET_SCREENSHOT_DIR");
  std::filesystem::path folder = dir ? dir : std::filesystem::temp_directory_path() / "zet_controls";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / (name + ".png")).string();
  writeScreenPng(path);
  return path;
}

}  // namespace zet::os::test
