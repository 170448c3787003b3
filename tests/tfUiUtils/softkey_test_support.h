// A headless screen for the soft-key bar, menu and shell tests: the
// standard controls registered, the screen at a given size, the bar's
// metrics computed for it, input played from inside a modal loop, and every
// window gone afterwards.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "os/ui/controls/controls.h"
#include "os/ui/controls/menu.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/present/input.h"
#include "os/ui/classlib/wnd.h"
#include "os/ui/shell/shell.h"
#include "tfUiUtils/soft_key_bar.h"

namespace zet::ui::test {

class SoftKeyScreen {
 public:
  SoftKeyScreen(int width, int height) {
    os::registerStandardControls();
    os::setScreenSize(width, height);
    CSoftKeyBar::refreshMetrics();
    os::resetInputPanel();
  }
  ~SoftKeyScreen() {
    os::setIdleHook({});
    for (os::HWND h : os::topLevelWindows()) os::destroyWindow(h);
    os::resetInputPanel();
  }
  SoftKeyScreen(const SoftKeyScreen&) = delete;
  SoftKeyScreen& operator=(const SoftKeyScreen&) = delete;
};

// A window that records the messages of the kinds it is told to watch,
// with their wParam.
class MessageRecorder : public os::CWnd {
 public:
  explicit MessageRecorder(std::vector<os::UINT> watched) : watched_(std::move(watched)) {}
  std::vector<std::pair<os::UINT, os::WPARAM>> got;

 protected:
  os::LRESULT WindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) override {
    for (os::UINT w : watched_) {
      if (w == message) got.emplace_back(message, wParam);
    }
    return os::CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  std::vector<os::UINT> watched_;
};

// Handles this thread's messages until none is left (bounded).
inline void drain() {
  os::MSG msg;
  for (int i = 0; i < 1000 && os::peekMessage(&msg, 0, 0, 0, os::PM_REMOVE); ++i) {
    os::translateMessage(&msg);
    os::dispatchMessage(&msg);
  }
}

// The messages posted to `window`, taken off the queue (WM_PAINT, which the
// queue makes while the window needs painting, is left alone).
inline std::vector<os::MSG> takeMessages(os::HWND window) {
  std::vector<os::MSG> taken;
  os::MSG msg;
  while (os::peekMessage(&msg, window, 0, os::WM_PAINT - 1, os::PM_REMOVE)) taken.push_back(msg);
  while (os::peekMessage(&msg, window, os::WM_PAINT + 1, 0xFFFF, os::PM_REMOVE)) taken.push_back(msg);
  return taken;
}

// Plays one step at each idle spell of the modal loop `run` enters; when
// the steps are used up, dismisses a menu still shown so a failing test ends.
inline void duringModal(std::vector<std::function<void()>> steps, const std::function<void()>& run) {
  size_t next = 0;
  os::setIdleHook([&](long) {
    if (next < steps.size()) {
      steps[next++]();
    } else {
      for (os::HWND h : os::topLevelWindows()) {
        if (os::windowClassName(h) == os::kMenuWindowClass) os::sendMessage(h, os::WM_CANCELMODE, 0, 0);
      }
    }
    return true;
  });
  run();
  os::setIdleHook({});
}

inline void tapAt(os::POINT p) {
  os::stylusDown(p);
  os::stylusUp(p);
}

// The screen rectangle of the shown menu window.
inline os::RECT shownMenuRect() {
  os::RECT r{0, 0, 0, 0};
  for (os::HWND h : os::topLevelWindows()) {
    if (os::windowClassName(h) == os::kMenuWindowClass) {
      os::getWindowRect(h, &r);
      break;
    }
  }
  return r;
}

}  // namespace zet::ui::test
